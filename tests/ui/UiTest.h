// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <deque>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include "tests/fixtures/TestHome.h"
#include "ui/Browser.h"

// The desktop program's tests need a widget application: the same main as every test, with a
// QApplication in place of the core application.
#undef MOVREL_TEST_MAIN
#define MOVREL_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        mv::test::TempHome testHome;                                                                                   \
        mv::test::setHome(&testHome);                                                                                  \
        mv::test::prepareWebView();                                                                                    \
        QApplication app(argc, argv);                                                                                  \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        int rc = QTest::qExec(&tc, argc, argv);                                                                        \
        mv::test::setHome(nullptr);                                                                                    \
        return rc;                                                                                                     \
    }

#if defined(MOVREL_TEST_WEBVIEW) && defined(__SANITIZE_ADDRESS__)
// Chromium inside the web view deletes some of its own objects through a base class of another
// size; the sanitizer's check of that finds only this third-party code, so it is off in the
// programs that start the view. Every other check stays on, and the environment's options
// still apply on top.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

namespace mv::test
{

// Only the tests of the integrated browser start its web view (Chromium, some hundred MB and
// helper processes, and the home page's address on the network): the others see the pages as
// they are without it. A test file that wants the view defines MOVREL_TEST_WEBVIEW first.
inline void prepareWebView()
{
#ifdef MOVREL_TEST_WEBVIEW
    mv::PrepareWebView();
#else
    qputenv("MOVREL_NO_WEBVIEW", "1");
#endif
}

// Answers the modal windows that open while a test drives the program, as a person would:
// every message box's text is recorded and the box answered with the next queued button (OK,
// or the safe one, when none is queued); a dialog goes to the next queued dialog handler, or
// is cancelled.
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer()
    {
        m_timer.setInterval(15);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::tick);
        m_timer.start();
    }

    QStringList texts; // the message boxes' texts, in the order they were shown
    void answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
    void onDialog(std::function<void(QDialog *)> handler) { m_dialogs.push_back(std::move(handler)); }
    void clear()
    {
        texts.clear();
        m_answers.clear();
        m_dialogs.clear();
    }
    bool saw(const QString &part) const
    {
        for (const QString &t : texts)
            if (t.contains(part))
                return true;
        return false;
    }

private:
    void tick()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            texts << box->text();
            QMessageBox::StandardButton b = QMessageBox::NoButton;
            if (!m_answers.empty()) {
                b = m_answers.front();
                m_answers.pop_front();
            }
            QAbstractButton *button = b != QMessageBox::NoButton ? box->button(b) : nullptr;
            if (!button)
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::No);
            if (button)
                button->click();
            else
                box->reject();
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            if (m_dialogs.empty()) {
                dialog->reject();
                return;
            }
            auto handler = std::move(m_dialogs.front());
            m_dialogs.pop_front();
            handler(dialog);
        }
    }

    QTimer m_timer;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::deque<std::function<void(QDialog *)>> m_dialogs;
};

} // namespace mv::test
