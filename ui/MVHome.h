// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <functional>

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

// The "Home" page: the maker's home page for the program in a web view of its own, made on
// first use, read afresh each time (no cache is read or written).
class TFormBrowseHome : public QWidget
{
    Q_OBJECT

public:
    explicit TFormBrowseHome(QWidget *parent = nullptr);
    ~TFormBrowseHome() override;

    std::function<void(const QString &)> OnStatusText;

    void ShowHome(const QUrl &address);
    QWebEngineView *WebBrowser();

signals:
    void loadEnded(bool ok);

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
};
