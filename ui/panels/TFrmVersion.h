#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class LinkLabel;
class QLabel;
class Shell;
class SkinButton;
struct AppDeps;

// The about window: product, version, maker, site and e-mail in one picture, with the site
// line as a link. Made once, hidden when closed (its close button or Esc), shown again by the
// about button. A screen reader reads the picture's text from its description.
class TFrmVersion : public QWidget
{
    Q_OBJECT
public:
    // The first about window made becomes the one that aboutWindow() returns, until it is
    // destroyed. It keeps the shell and the site address of deps for its link.
    explicit TFrmVersion(const AppDeps& deps, QWidget* parent = nullptr);
    ~TFrmVersion() override;

    QLabel* Image1 = nullptr;           // the picture
    LinkLabel* Label1 = nullptr;        // the link over the address line
    QLabel* Label5 = nullptr;           // empty
    SkinButton* SpeedButton1 = nullptr; // close

    void SpeedButton1Click();
    void Label1Click(); // opens the site

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Shell* m_shell = nullptr;
    QString m_siteAddress;
};

// The process-wide about window, or nullptr when there is none.
TFrmVersion* aboutWindow();

// Shows the about window; should none exist, one is made from deps and kept until the
// application quits.
void ShowAboutWindow(const AppDeps& deps);

// Hands the address to the desktop's opener; the outcome is not examined.
void OpenWebAddress(Shell* shell, const QString& address);

// The picture of the about window, 358 x 218.
QImage aboutPicture(const QString& siteAddress);
// What the picture says, one line each after the title: version, maker, site, e-mail.
QStringList aboutLines(const QString& siteAddress);
