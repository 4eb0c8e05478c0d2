import QtQml
import Nimbora

// The cloud camera dialog of the Cloud tab (no "Choose").
QtObject {
    property var window
    function prepare() {
        const component = Qt.createComponent("qrc:/qt/qml/Nimbora/CloudDeviceInformationDialog.qml")
        const dialog = component.createObject(window.contentItem, {
            camera: { id: "cam-1001", name: "Dock Gate East", modelName: "NC-2100",
                      serialNumber: "NMB21000001", cameraGroup: "grp-0101" },
            choosable: false
        })
        dialog.open()
    }
}
