import QtQml
import Nimbora

// The About box over the More tab.
QtObject {
    property var window
    function prepare() {
        window.homePage.homeState.tabIndex = HomePageState.MoreTab
        window.homePage.currentTab._showAboutDialog()
    }
}
