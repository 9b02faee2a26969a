#include "kor/matrix/SliderMatrixView.h"

namespace kor
{

SliderMatrixView::SliderMatrixView()
{
    setName ("routing_matrix");
}

SliderMatrixView::~SliderMatrixView() = default;

void SliderMatrixView::toggleMuteAll()
{
    m_muteAll = ! m_muteAll;
    markDirty (getLocalBounds().toFloat());
}

void SliderMatrixView::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

} // namespace kor
