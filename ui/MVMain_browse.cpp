// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The main window's Browse and Home pages: what the integrated browser shows for the left
// pane's tab and selection, the Personal Intranet tree, the release notes.
#include <QDir>
#include <QFileSystemModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "core/MVClasses.h"
#include "platform/MVFiles.h"
#include "ui/Browser.h"
#include "ui/MVDesktopModel.h"
#include "ui/MVHome.h"
#include "ui/MVMain.h"
#include "ui/MVStatus.h"
#include "ui/MVZip.h"

void TFormMovrel::buildBrowsePages()
{
    m_webView = mv::WebViewAvailable(&m_webViewReason);
    // Each page holds its form, made on first use, or the text that says why there is none.
    auto page = [this](const char *name) {
        auto *w = new QStackedWidget(PageControl);
        w->setObjectName(QLatin1String(name));
        if (!m_webView) {
            auto *none = new mv::NoBrowserPanel(w);
            none->SetReason(m_webViewReason);
            w->addWidget(none);
        }
        return w;
    };
    tsBrowse = page("tsBrowse");
    addPage(Page::Browse, tsBrowse);
    tsHome = page("tsHome");
    addPage(Page::Home, tsHome);

    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(0);
    connect(&m_followTimer, &QTimer::timeout, this, &TFormMovrel::BrowseSelection);
    connect(tvShell->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { followSelection(); });
    connect(m_formZip->tvPages, &QTreeWidget::currentItemChanged, this, [this] { followSelection(); });
    connect(pcZips, &QTabWidget::currentChanged, this, &TFormMovrel::pcZipsChange);
}

void TFormMovrel::followSelection()
{
    if (!m_closing && CurrentPage() == Page::Browse)
        m_followTimer.start();
}

TFormBrowser *TFormMovrel::EnsureBrowser()
{
    if (!m_webView)
        return nullptr;
    if (!m_formBrowser) {
        m_formBrowser = new TFormBrowser(tsBrowse);
        m_formBrowser->OnStatusText = [this](const QString &text) { m_formStatus->SetStatusText(text); };
        tsBrowse->addWidget(m_formBrowser);
        tsBrowse->setCurrentWidget(m_formBrowser);
    }
    return m_formBrowser;
}

TFormBrowseHome *TFormMovrel::EnsureHome()
{
    if (!m_webView)
        return nullptr;
    if (!m_formHome) {
        m_formHome = new TFormBrowseHome(tsHome);
        m_formHome->OnStatusText = [this](const QString &text) { m_formStatus->SetStatusText(text); };
        tsHome->addWidget(m_formHome);
        tsHome->setCurrentWidget(m_formHome);
    }
    return m_formHome;
}

bool TFormMovrel::IntranetTabActive() const
{
    return pcZips->currentWidget() == tvShell;
}

QString TFormMovrel::IntranetSelection() const
{
    // Nothing chosen yet: the tree's root, the Local Intranet Folder itself.
    const QModelIndex current = tvShell->currentIndex();
    return current.isValid() ? m_shellModel->filePath(current) : m_shellModel->rootPath();
}

void TFormMovrel::BrowseSelection()
{
    m_followTimer.stop();
    TFormBrowser *browser = EnsureBrowser();
    if (!browser)
        return;
    // The Personal Intranet folder: the page or folder selected in its tree.
    if (IntranetTabActive()) {
        browser->ShowInBrowser(IntranetSelection());
        return;
    }
    TMVZipPage &zips = m_formZip->Page();
    if (!zips.Selected) {
        browser->ShowInBrowser(QString::fromStdString(App().GetDownloadsFolder()));
        return;
    }
    // A listing or an operation runs: the browser follows once it is over.
    if (zips.Busy())
        return;
    // The selected archive is unpacked into the Temp folder the first time it is browsed.
    if (zips.ExtractAllToTemp() == 2)
        return;
    const std::string temp = App().GetTempFolder();
    if (pcZips->currentWidget() == m_formZip->tvZip) {
        browser->ShowInBrowser(QString::fromStdString(temp + zips.EntryPath(zips.Selected)));
    } else if (pcZips->currentWidget() == m_formZip->tvPages) {
        if (QTreeWidgetItem *item = m_formZip->tvPages->currentItem()) {
            const std::string entry = item->data(0, Qt::UserRole + 1).toByteArray().toStdString();
            if (!entry.empty())
                browser->ShowInBrowser(QString::fromStdString(temp + entry));
        }
    }
}

void TFormMovrel::pcZipsChange(int index)
{
    // The trees leave the tab control as the window goes: nothing follows them then.
    if (m_closing)
        return;
    QWidget *tab = pcZips->widget(index);
    if (tab == tvShell) {
        // The intranet tab browses the folder tree: the Browse page shows its selection.
        lblView->setText(QStringLiteral(" Browse - Personal Web"));
        RefreshIntranetTree();
        tvShell->setFocus();
        ShowPage(Page::Browse);
        return;
    }
    if (CurrentPage() == Page::Browse) {
        lblView->setText(QStringLiteral(" Browse - Zip Files"));
        followSelection();
    }
}

bool TFormMovrel::ShowIntranetPage(const std::string &path)
{
    RefreshIntranetTree();
    const QString file = QDir::cleanPath(QString::fromStdString(path));
    if (!file.startsWith(QDir::cleanPath(m_shellModel->rootPath()) + QLatin1Char('/')))
        return false;
    pcZips->setCurrentWidget(tvShell);
    ShowPage(Page::Browse);
    tvShell->setCurrentIndex(m_shellModel->index(file));
    followSelection(); // also when the page was selected already
    return true;
}

void TFormMovrel::RefreshIntranetTree()
{
    // The setting may name another folder since the tree was made (the options dialog).
    const QString root = QString::fromStdString(intranetPaneRoot());
    if (m_shellModel->rootPath() != root) {
        m_shellModel->setRootPath(root);
        tvShell->setRootIndex(m_shellModel->index(root));
    }
}

void TFormMovrel::actBrowseExecute()
{
    // A second click on the shown Browse page toggles the wide view: the left pane goes or comes.
    if (CurrentPage() == Page::Browse) {
        pcZips->setVisible(!pcZips->isVisible());
        return;
    }
    ShowPage(Page::Browse);
}

void TFormMovrel::actHomeExecute()
{
    if (!m_webView) {
        UI().OpenDocument(mv::makerPage(""));
        return;
    }
    ShowPage(Page::Home);
}

void TFormMovrel::showHomePage()
{
    if (m_closing)
        return;
    if (TFormBrowseHome *home = EnsureHome())
        home->ShowHome(QUrl(QString::fromStdString(mv::makerPage(""))));
}

void TFormMovrel::miReleaseNotesClick()
{
    const QString notes = mv::helpFile(QStringLiteral("Release_Notes.htm"));
    if (!m_webView) {
        UI().OpenDocument(notes.toStdString());
        return;
    }
    ShowPage(Page::Browse);
    // After what the page shows for the selection, so that the notes stay.
    m_followTimer.stop();
    EnsureBrowser()->ShowInBrowser(notes);
}
