#pragma once

// What a screen reader is told of a Qt Quick item's state, mended: Qt 6.4 reports every item as
// enabled, so a disabled button ("Refresh" during a scan, "Log in" before the sign-in check has
// ended) would be announced as one that works. AccessibleState::install() adds an accessibility
// factory whose interfaces are Qt Quick's own, with the disabled state of the item (and of its
// ancestors: a control inside a disabled one is disabled too) added; a spinner (BusyIndicator) is
// told as a progress bar, busy while it runs. Install it once, before the
// first window is shown; other factories (for particular controls) may be installed beside it and
// are asked first when installed later.
class AccessibleState {
public:
    static void install();
};
