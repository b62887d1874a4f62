// Shotcut's entry for the tunnel filter (qel_tunnel_fx.so): Shotcut lists a frei0r filter only
// through a folder like this one under its own qml/filters.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Tunnel')
    keywords: qsTr('tunnel flight tube fly 3d', 'search keywords for the Tunnel video filter') + ' tunnel'
    mlt_service: 'frei0r.qel_tunnel_fx'
    qml: 'ui.qml'
}
