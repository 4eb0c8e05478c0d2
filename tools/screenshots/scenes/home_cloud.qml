import QtQml
import Nimbora

// The Cloud tab while signed out.
QtObject {
    property var window
    function prepare() { window.homePage.homeState.tabIndex = HomePageState.CloudTab }
}
