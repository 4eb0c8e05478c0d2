pragma Singleton
import QtQuick

// Slide transitions of full-window dialogs: from one window width to the right (slideLeft) or one
// window height below (slideUp) to their place, on an ease-out quadratic curve.
//
//     enter: TransitionBuilders.slideLeft(dialog)
//
// The popup's parent decides the distance; the returned transition belongs to the popup.
QtObject {
    readonly property int duration: 300
    readonly property int easing: Easing.OutQuad

    readonly property Component slideLeftTransition: Component {
        Transition {
            id: slide
            property Item area
            NumberAnimation {
                property: "x"
                from: slide.area ? slide.area.width : 0
                to: 0
                duration: TransitionBuilders.duration
                easing.type: TransitionBuilders.easing
            }
        }
    }

    readonly property Component slideUpTransition: Component {
        Transition {
            id: slide
            property Item area
            NumberAnimation {
                property: "y"
                from: slide.area ? slide.area.height : 0
                to: 0
                duration: TransitionBuilders.duration
                easing.type: TransitionBuilders.easing
            }
        }
    }

    function slideLeft(popup) {
        return slideLeftTransition.createObject(popup, { area: popup.parent })
    }

    function slideUp(popup) {
        return slideUpTransition.createObject(popup, { area: popup.parent })
    }
}
