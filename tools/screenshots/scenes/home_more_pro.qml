import QtQml
import Nimbora

// The More tab right after the pro-mode chord: the registration-file tools and the snack bar.
QtObject {
    property var window
    function prepare() {
        window.homePage.homeState.tabIndex = HomePageState.MoreTab
        SnackBars.show(L10n.movedToProMode)
        CommonState.proMode = true
    }
}
