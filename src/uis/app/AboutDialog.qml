import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Nimbora

// The About box: the icon at its own size, the application's name, its version and the legal
// line, with "View licenses" (the libraries in use and their licences) and "Close". A click
// outside also closes it. A box on every window size.
ResponsiveDialog {
    id: dialog
    objectName: "aboutDialog"

    property string applicationName
    property string version
    property string iconSource
    property string legalese

    function openLicenses() { licenses.open() }

    alwaysBox: true
    boxWidth: 420
    boxMargin: 16
    dismissible: true
    topPadding: 24

    contentItem: RowLayout {
        spacing: 24
        Image {
            objectName: "aboutIcon"
            Layout.alignment: Qt.AlignTop
            source: dialog.iconSource
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "aboutName"
                Layout.fillWidth: true
                text: dialog.applicationName
                font.pixelSize: 22
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "aboutVersion"
                Layout.fillWidth: true
                text: dialog.version
                font.pixelSize: 14
            }
            Label {
                objectName: "aboutLegalese"
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: dialog.legalese
                font.pixelSize: 12
                wrapMode: Text.Wrap
                color: Material.secondaryTextColor
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "aboutLicenses"
            text: L10n.viewLicenses
            flat: true
            onClicked: dialog.openLicenses()
        }
        Button {
            objectName: "aboutClose"
            text: L10n.close
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
    }

    ResponsiveDialog {
        id: licenses
        objectName: "licensesPage"
        // Fully closed, it no longer covers the dialog under it, whose Escape works again.
        onClosed: dialog._readCovered()
        // Over the About box, in its window (read through a popup made before the box had one,
        // Overlay.overlay stays empty).
        parent: dialog.parent
        dismissible: true
        boxWidth: 560

        title: L10n.licenses

        contentItem: ColumnLayout {
            spacing: 12
            ScrollView {
                // Vertical only: a hidden horizontal bar would still take presses along the bottom edge.
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 360
                clip: true
                ListView {
                    model: [
                        ["Qt 6", "GNU LGPL version 3"],
                        ["QCoro", "MIT License"],
                        ["QtKeychain", "BSD 3-Clause License"],
                        ["OpenSSL 3", "Apache License 2.0"],
                        ["zlib", "zlib License"],
                        ["JSON for Modern C++", "MIT License"],
                        ["Material Icons", "Apache License 2.0"],
                        ["Noto Sans CJK", "SIL Open Font License 1.1"]
                    ]
                    delegate: ItemDelegate {
                        id: licence
                        required property var modelData
                        width: ListView.view.width
                        // Read, not pressed: no Tab stop, named by the component and its licence.
                        focusPolicy: Qt.NoFocus
                        Accessible.name: modelData.join(L10n.listSeparator)
                        contentItem: ColumnLayout {
                            spacing: 2
                            Label { text: licence.modelData[0]; font.pixelSize: 16 }
                            Label {
                                text: licence.modelData[1]
                                font.pixelSize: 13
                                color: Material.secondaryTextColor
                            }
                        }
                    }
                }
            }
            Button {
                Layout.alignment: Qt.AlignRight
                text: L10n.close
                flat: true
                onClicked: licenses.close()
            }
        }
    }
}
