// The tunnel filter's controls in Shotcut. The bridge's values are plain factors of what is
// shown (speed x 100 units a second, start x 100, the cube's distance x 2): each control writes
// the shown value, rounded to the places it shows, divided by its factor as one division of
// whole numbers, so that 15.00 typed is written as 0.15, the same number as the text "0.15",
// and the value typed is the value flown. The spinners step in the places they show.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    id: tunnelRoot

    property var flights: ['wrap', 'bounce', 'stop']
    property var fits: ['crop', 'bars', 'stretch']
    property bool blockUpdate: true

    // The bridge's value for `shown`, given to `places` decimals, of a control whose factor is
    // `factor`.
    function unitValue(shown, factor, places) {
        var scale = Math.pow(10, places);
        return Math.round(shown * scale) / (factor * scale);
    }

    function write(name, value) {
        if (!blockUpdate)
            filter.set(name, value);
    }

    function indexOf(list, word, fallback) {
        var at = list.indexOf(word);
        return at < 0 ? fallback : at;
    }

    function setControls() {
        blockUpdate = true;
        speedSlider.value = filter.getDouble('speed') * 100;
        startSlider.value = filter.getDouble('start') * 100;
        aheadSlider.value = filter.getDouble('trans_position') * 2;
        childCheck.checked = filter.getDouble('child') >= 0.5;
        flightCombo.currentIndex = indexOf(flights, filter.get('flight'), 0);
        fitCombo.currentIndex = indexOf(fits, filter.get('fit'), 0);
        textureLabel.text = filter.get('tex0') ? filter.get('tex0') : qsTr('Built in');
        blockUpdate = false;
    }

    width: 350
    height: 250
    Component.onCompleted: {
        if (filter.isNew) {
            filter.set('speed', 0.15126050420168066);
            filter.set('start', 0.01);
            filter.set('trans_position', 0.05);
            filter.set('child', 1);
            filter.set('flight', 'wrap');
            filter.set('fit', 'crop');
            filter.set('tex0', '');
            filter.savePreset(preset.parameters);
        }
        setControls();
    }

    FileDialog {
        id: textureDialog

        title: qsTr('Base texture')
        selectMultiple: false
        selectFolder: false
        nameFilters: ['PNG pictures (*.png *.PNG)']
        onAccepted: {
            var path = textureDialog.fileUrl.toString().replace(/^file:\/\//, '');
            filter.set('tex0', decodeURIComponent(path));
            setControls();
        }
    }

    GridLayout {
        columns: 3
        anchors.fill: parent
        anchors.margins: 8

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: ['speed', 'start', 'trans_position', 'child', 'flight', 'fit', 'tex0']
            Layout.columnSpan: 2
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Speed')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: speedSlider

            minimumValue: -100
            maximumValue: 100
            decimals: 2
            suffix: qsTr(' units/s')
            onValueChanged: write('speed', unitValue(value, 100, 2))
        }

        Shotcut.UndoButton {
            // The default, 1800/119 units a second, has more places than the spinner shows.
            onClicked: {
                speedSlider.value = 15.13;
                filter.set('speed', 0.15126050420168066);
            }
        }

        Label {
            text: qsTr('Start position')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: startSlider

            minimumValue: 0
            maximumValue: 89.8
            decimals: 2
            onValueChanged: write('start', unitValue(value, 100, 2))
        }

        Shotcut.UndoButton {
            onClicked: startSlider.value = 1
        }

        Label {
            text: qsTr("Past the tube's end")
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.ComboBox {
            id: flightCombo

            implicitWidth: 180
            model: [qsTr('Wrap to the start'), qsTr('Fly back and forth'), qsTr('Stop at the end')]
            onActivated: filter.set('flight', flights[currentIndex])
        }

        Shotcut.UndoButton {
            onClicked: {
                flightCombo.currentIndex = 0;
                filter.set('flight', flights[0]);
            }
        }

        Label {
            text: qsTr('Cube ahead')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: aheadSlider

            minimumValue: 0
            maximumValue: 2
            decimals: 3
            suffix: qsTr(' units')
            onValueChanged: write('trans_position', unitValue(value, 2, 3))
        }

        Shotcut.UndoButton {
            onClicked: aheadSlider.value = 0.1
        }

        Label {
            text: qsTr('Cube')
            Layout.alignment: Qt.AlignRight
        }

        CheckBox {
            id: childCheck

            onClicked: filter.set('child', checked ? 1 : 0)
        }

        Item {
            width: 1
        }

        Label {
            text: qsTr('Fit')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.ComboBox {
            id: fitCombo

            implicitWidth: 180
            model: [qsTr('Crop to fill'), qsTr('Black bars'), qsTr('Stretch')]
            onActivated: filter.set('fit', fits[currentIndex])
        }

        Shotcut.UndoButton {
            onClicked: {
                fitCombo.currentIndex = 0;
                filter.set('fit', fits[0]);
            }
        }

        Label {
            text: qsTr('Base texture')
            Layout.alignment: Qt.AlignRight
        }

        RowLayout {
            Shotcut.Button {
                text: qsTr('Open...')
                onClicked: textureDialog.open()
            }

            Label {
                id: textureLabel

                Layout.fillWidth: true
                elide: Text.ElideLeft
            }
        }

        Shotcut.UndoButton {
            onClicked: {
                filter.set('tex0', '');
                setControls();
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
