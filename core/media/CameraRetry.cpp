// The camera start's second chance: a camera that refuses the format chosen for it.
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"
#include "core/platform/Logging.h"

#include <QTimer>

bool MediaSession::retryWithFreeCameraFormat()
{
    ::FilterGraph& graph = *m_graph;
    if (graph.mode() != ::FilterGraph::Mode::Capture || graph.freeCameraFormat() ||
        !graph.cameraRefusedFormat())
        return false;
    // Some cameras describe sizes they cannot deliver (a virtual camera lists every size and
    // gives the one its producer sends): rather than show nothing, let it choose.
    qCWarning(lcMedia).noquote()
        << "the camera" << m_videoDevice.friendlyName()
        << "refused the format asked of it; it starts again with the format it and the framework "
           "agree on";
    m_freeFormatCamera = m_videoDevice.identity();
    const quint64 epoch = m_cameraEpoch;
    // Not from inside the graph's own error report: the graph is taken down and built anew.
    QTimer::singleShot(0, this, [this, epoch] {
        if (epoch != m_cameraEpoch) // stopped, or started anew, meanwhile
            return;
        try {
            m_watch.stop(); // the file is written anew
            m_graph->clear();
            m_graph->setActive(false);
            runCamera(m_cameraRecordTo);
        } catch (const MediaError& e) {
            qCWarning(lcMedia) << "the camera's second start failed:" << e.what();
            setNeedsReinit(true);
        }
    });
    return true;
}
