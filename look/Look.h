#pragma once

#include "kor/gui/Look.h"

namespace qrv
{

// The application's look-and-feel.
class Look : public kor::Look
{
public:
    Look() = default;
    ~Look() override = default;
};

} // namespace qrv
