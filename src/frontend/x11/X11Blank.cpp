/*
 * Asks two independent sources, the monitors' DPMS power level and then the MIT-SCREEN-SAVER
 * state, and skips one the server lacks; only the saver's events are selected, so a DPMS change
 * shows when blanked() is next called.
 */
#include "frontend/x11/X11Blank.h"

#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace nimbrel::frontend {

X11Blanking::X11Blanking(Display* dpy, bool saverWindowsShow)
    : _dpy(dpy), _saverWindowsShow(saverWindowsShow) {
    int error = 0;
    _haveSaver = XScreenSaverQueryExtension(_dpy, &_saverEvent, &error) != 0;
    // Without the events a blank is still seen by the callers' periodic look, only later.
    if (_haveSaver) XScreenSaverSelectInput(_dpy, DefaultRootWindow(_dpy), ScreenSaverNotifyMask);
}

bool X11Blanking::changedBy(const XEvent& e) const {
    // The server assigns an extension's event numbers at run time, hence the base from the query.
    return _haveSaver && e.type == _saverEvent + ScreenSaverNotify;
}

bool X11Blanking::blanked() const {
    int dummy = 0;
    CARD16 level = 0;
    BOOL enabled = False;
    if (DPMSQueryExtension(_dpy, &dummy, &dummy) && DPMSCapable(_dpy) && DPMSInfo(_dpy, &level, &enabled) &&
        enabled && level != DPMSModeOn)
        return true;
    if (!_haveSaver) return false;
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(_dpy, DefaultRootWindow(_dpy), &info) || info.state != ScreenSaverOn)
        return false;
    // An external saver counts as shown only on request.
    return !(_saverWindowsShow && info.kind == ScreenSaverExternal);
}

} // namespace nimbrel::frontend
