#include "app/QuorvelApplication.h"

namespace qrv
{

void QuorvelApplication::initialiseLogger()
{
}

} // namespace qrv
