import QtQml
import Nimbora

// The More tab without pro mode: only the About entry.
QtObject {
    property var window
    function prepare() { window.homePage.homeState.tabIndex = HomePageState.MoreTab }
}
