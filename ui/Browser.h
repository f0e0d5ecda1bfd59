// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QString>
#include <QUrl>
#include <QWidget>

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;

namespace mv
{

// The text the Browse page shows where the embedded web view cannot run.
extern const char *const NoBrowserText;

// Before the application object exists: the web view's Chromium refuses to start as root with
// its sandbox on, and the widgets share their OpenGL contexts with it.
void PrepareWebView();

// Whether the embedded web view can run in this process; reason says why not. It cannot when
// MOVREL_NO_WEBVIEW is set (machines whose graphics stack breaks Chromium, and the tests of the
// pages without it), or when its helper program is not installed.
bool WebViewAvailable(QString *reason = nullptr);

// The address that shows a local file or folder: a folder with an index page shows that page,
// a folder path ending in "*.*" (the archive tree's folder entries) shows the folder itself.
// Anything that is no local path is taken as typed into an address box.
QUrl browseAddress(const QString &pathOrUrl);

// The page the browse form shows where there is no web view: the fixed text and the reason.
class NoBrowserPanel : public QWidget
{
public:
    explicit NoBrowserPanel(QWidget *parent = nullptr);
    void SetReason(const QString &reason);
    QLabel *lblText = nullptr;
    QLabel *lblReason = nullptr;
};

} // namespace mv

// The integrated browser of the Browse page: the five buttons and the address box over a web
// view, which is made when the form is first shown. The view's history gives Back and Forward
// their state; a load in progress enables Stop; the link under the mouse and the load's
// progress go to the status line through OnStatusText.
class TFormBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit TFormBrowser(QWidget *parent = nullptr);
    ~TFormBrowser() override;

    QToolButton *btnBrowserBack = nullptr;
    QToolButton *btnBrowserForward = nullptr;
    QToolButton *btnBrowserStop = nullptr;
    QToolButton *btnBrowserRefresh = nullptr;
    QToolButton *btnBrowserHome = nullptr;
    QComboBox *cmbBrowserURL = nullptr;

    std::function<void(const QString &)> OnStatusText;

    // Shows a local file or folder, or an address; nothing is written to a disk cache.
    void ShowInBrowser(const QString &address);
    // The web view, made on first use (also by ShowInBrowser before the form is shown).
    QWebEngineView *WebBrowser();
    // The address shown or being opened; empty before the first.
    QUrl CurrentAddress() const;
    // The view's page process ended abnormally: the form shows why until the next address.
    bool Failed() const;

    void btnBrowserBackClick();
    void btnBrowserForwardClick();
    void btnBrowserStopClick();
    void btnBrowserRefreshClick();
    void btnBrowserHomeClick();

    // The view's events. Command 1 is Forward, command 2 Back.
    void WebBrowserCommandStateChange(int command, bool enable);
    void WebBrowserDownloadBegin();
    void WebBrowserDownloadComplete(bool ok);
    void WebBrowserStatusTextChange(const QString &text);

signals:
    void loadEnded(bool ok); // for whoever waits on a page (the tests, the screenshots)

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addressChanged(const QUrl &url);

    QStackedWidget *m_stack = nullptr;
    mv::NoBrowserPanel *m_failed = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
};
