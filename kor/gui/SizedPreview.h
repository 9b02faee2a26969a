#pragma once

#include <functional>

namespace kor
{

// A file preview that knows how wide it would be to show the highlighted file whole. The file
// browser dialog widens the preview's column to that width (as far as its own width allows) and
// asks again whenever the preview says its width has changed.
class SizedPreview
{
public:
    virtual ~SizedPreview() = default;

    // In pixels; 0 while there is nothing to show.
    virtual int getPreferredWidth() const = 0;

    // Called on the message thread after the preferred width changed; set by the dialog.
    std::function<void()> onPreferredWidthChanged;
};

} // namespace kor
