// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "ui/MVHome.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

// Shows a web page in a view that is made only when first asked for. ShowHome goes through
// WebBrowser, which builds the profile, page and view once and returns the same view afterwards;
// hovered links go to OnStatusText, and the end of a load is passed on as loadEnded.
TFormBrowseHome::TFormBrowseHome(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FormBrowseHome"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TFormBrowseHome::~TFormBrowseHome()
{
    // As mere children of this widget they would be deleted in order of creation, the profile
    // first, while the page still uses it.
    delete m_view; // before its profile
    m_view = nullptr;
}

QWebEngineView *TFormBrowseHome::WebBrowser()
{
    if (m_view)
        return m_view;
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebBrowser"));
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    layout()->addWidget(m_view);
    // OnStatusText is looked up at each hover, so it may be set after the view is made.
    connect(m_view->page(), &QWebEnginePage::linkHovered, this, [this](const QString &text) {
        if (OnStatusText)
            OnStatusText(text);
    });
    connect(m_view, &QWebEngineView::loadFinished, this, &TFormBrowseHome::loadEnded);
    return m_view;
}

void TFormBrowseHome::ShowHome(const QUrl &address)
{
    WebBrowser()->load(address);
}
