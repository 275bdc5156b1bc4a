#pragma once
// Progress on the program's launcher or taskbar entry.

#include <memory>

namespace tavrin {

class ITaskbarList {
public:
    virtual ~ITaskbarList() = default;
    // `completed` out of `total`; shows the indicator.
    virtual void SetProgressValue(long long completed, long long total) = 0;
};

// The launcher-entry signal on the session bus for application://tavrin.desktop; null when no
// session bus answers, so callers skip the indicator.
std::unique_ptr<ITaskbarList> CreateTaskbarList();

} // namespace tavrin
