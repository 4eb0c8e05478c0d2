import QtQml
import Nimbora

// The licences page of the About box.
QtObject {
    property var window
    property bool ready: false
    property Timer step: Timer {
        interval: 400
        onTriggered: {
            window.homePage.currentTab.aboutDialog.openLicenses()
            ready = true
        }
    }
    function prepare() {
        window.homePage.homeState.tabIndex = HomePageState.MoreTab
        window.homePage.currentTab._showAboutDialog()
        step.start()
    }
}
