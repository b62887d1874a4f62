// Shotcut's entry for the tunnel source drawn by a filter (qel_tunnel_gen.so): Shotcut's Open
// Other sources are its own and take no additions, so the source comes as a filter that draws
// the same flight in place of its clip's frames. Put it on a colour clip (Open Other > Color);
// the flight's time is the clip's own, starting at 0 where the clip starts.
import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Tunnel (generator)')
    keywords: qsTr('tunnel flight tube fly 3d generator source', 'search keywords for the Tunnel (generator) video filter') + ' tunnel (generator)'
    mlt_service: 'frei0r.qel_tunnel_gen'
    qml: 'ui.qml'
    isClipOnly: true
}
