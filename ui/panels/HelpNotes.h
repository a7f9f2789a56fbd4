#pragma once

#include <QString>
#include <QStringList>

// What the help picture explains: its numbered notes, each beside the control it is about,
// and the keys. The picture is drawn from these (app/tools/make_help_picture) and the help
// window gives them to a screen reader as the picture's description.
namespace helpnotes
{
struct Note {
    const char* control; // objectName of the control the note points at
    const char* text;
};

inline constexpr char kTitle[] = "使用步骤";

inline constexpr Note kNotes[] = {
    {"EdtRECPath", "录像保存的文件夹，可直接输入，回车确认"},
    {"BtnAutoSaveToPath", "自动保存开关：开启时录像按编号自动命名"},
    {"BtnStartRec", "开始录像：画面和声音录入 AVI 文件"},
    {"BtnStopCam", "停止录像：文件完成并出现在录像列表"},
    {"LbVideoList", "录像列表：双击播放，右键重命名或删除"},
    {"btnPlay", "播放控制：播放、停止、暂停、全屏、快退、快进"},
    {"btnCatchPic", "抓图：当前画面保存为 BMP 图片"},
    {"BtnRECSet", "录像参数设置：选择摄像头和音频设备"},
};

// The keys, in one line under the picture.
inline constexpr char kKeys[] = "键盘：Tab 在按钮和输入框间移动，空格或回车按下按钮；"
                                "录像列表中回车播放、Delete 删除；Esc 退出全屏或关闭窗口";

// The notes as text, numbered as the picture numbers them, then the keys.
inline QString asText()
{
    QStringList lines{QString::fromUtf8(kTitle)};
    int number = 1;
    for (const Note& note : kNotes)
        lines << QStringLiteral("%1. %2").arg(number++).arg(QString::fromUtf8(note.text));
    lines << QString::fromUtf8(kKeys);
    return lines.join(QLatin1Char('\n'));
}
} // namespace helpnotes
