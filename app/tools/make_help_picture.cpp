// Makes ui/panels/images/help.png: our own main window, grabbed as the user sees it, with
// numbered callouts and notes on how to use it. Run by hand after the main window changes:
//   QT_QPA_PLATFORM=offscreen VIDORRA_DEMO_DEVICES=none make_help_picture
//   <repo>/panels/images/help.png
#include "app/TfrmVideoForm.h"
#include "ui/library/LibraryController.h"
#include "ui/capture/CaptureController.h"
#include "core/media/MediaInit.h"
#include "ui/capture/PlaybackController.h"
#include "ui/panels/HelpNotes.h"
#include "ui/panels/WebInfoPanel.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "ui/widgets/Skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace
{
struct Callout {
    QWidget* target;
    const char* note;
};

// Badges sit inside the right end of wide controls, where they hide no text, and to the
// left of small symbol buttons.
QPoint anchorOf(const QWidget* target, const QWidget* window)
{
    if (target->width() < 40)
        return target->mapTo(window, QPoint(-10, target->height() / 2));
    if (target->width() < 140) // command buttons: just beyond their right end
        return target->mapTo(window, QPoint(target->width() + 2, target->height() / 2));
    return target->mapTo(window, QPoint(target->width() - 14, qMin(target->height() / 2, 14)));
}

void drawBadge(QPainter& p, QPoint centre, int number)
{
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(214, 48, 49));
    p.drawEllipse(centre, 11, 11);
    p.setFont(skin::heiFont(14, true));
    p.drawText(QRect(centre.x() - 11, centre.y() - 11, 22, 22), Qt::AlignCenter,
               QString::number(number));
}
} // namespace

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_help_picture <out.png>\n");
        return 2;
    }

    // A fresh folder with a few recordings, so that the list shows what it is for.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("REC"));
    for (const char* name : {"1.avi", "2.avi", "3.avi"}) {
        QFile f(dir.path() + QStringLiteral("/REC/") + QString::fromLatin1(name));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    RecordedMessages messages;
    RecordedShell shell;
    AppDeps deps;
    deps.exeFolder = dir.path();
    deps.exeBaseName = QStringLiteral("vidorra");
    deps.siteAddress = QStringLiteral("http://127.0.0.1:9");
    deps.siteHost = QStringLiteral("www.zorvexsoft.com");
    deps.messages = &messages;
    deps.shell = &shell;
    deps.random100 = [] { return 0; };

    TfrmVideoForm window(deps);
    window.timerFirstRun()->stop();
    window.webPanel().TimerRunAVERT->stop();
    window.FormCreate();
    // The folder box would show the temporary folder; a typical one reads better.
    window.library().EdtRECPath->setText(QStringLiteral("/home/user/视频/REC"));
    if (window.library().LbVideoList->count() > 0)
        window.library().LbVideoList->setCurrentRow(0);
    window.library().EdtRECPath->clearFocus();
    window.resize(968, 600);
    QCoreApplication::processEvents();

    QImage img = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (img.size() != QSize(968, 600))
        img = img.copy(0, 0, 968, 600);

    std::vector<Callout> callouts;
    for (const helpnotes::Note& note : helpnotes::kNotes)
        callouts.push_back(
            {window.findChild<QWidget*>(QString::fromLatin1(note.control)), note.text});

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    int number = 1;
    for (const Callout& c : callouts) {
        if (!c.target)
            continue;
        QPoint a = anchorOf(c.target, &window);
        p.setPen(QPen(QColor(214, 48, 49), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(
            QRect(c.target->mapTo(&window, QPoint(0, 0)), c.target->size()).adjusted(-1, -1, 1, 1),
            3, 3);
        drawBadge(p, a, number++);
    }

    // The notes go over the middle of the video area, where nothing else needs explaining.
    const QRect notes(300, 150, 420, 44 + 26 * int(callouts.size()));
    QPainterPath box;
    box.addRoundedRect(notes, 8, 8);
    p.fillPath(box, QColor(255, 255, 255, 235));
    p.setPen(QPen(skin::kFrameDark, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
    p.setPen(skin::kFrameDark);
    p.setFont(skin::heiFont(18, true));
    p.drawText(notes.adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8(helpnotes::kTitle));
    number = 1;
    int y = notes.top() + 42;
    for (const Callout& c : callouts) {
        drawBadge(p, QPoint(notes.left() + 24, y + 10), number++);
        p.setPen(skin::kFaceText);
        p.setFont(skin::songFont(15));
        p.drawText(QRect(notes.left() + 44, y, notes.width() - 52, 22),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(c.note));
        y += 26;
    }
    p.end();

    window.destroyWindows();
    if (!img.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
