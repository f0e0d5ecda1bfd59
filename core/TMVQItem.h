// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TMVTask;

// The state of one URL of a task (decimal in the URL list file).
enum class QItemState : uint8_t {
    None = 0,
    Downloading = 1,
    Updating = 2,
    Error = 3,
    Downloaded = 4,
    Saved = 5,
    Updated = 6,
    Mapping = 7,
    Parsing = 8,
    Mapped = 9,
    Parsed = 10,
    Zipped = 11,
};

// What the next run does with an item.
namespace mv::mark {
inline constexpr uint8_t None = 0, Download = 1, Map = 2, Update = 3;
}

// One URL of a task's URL list. What every item keeps at all times is small: its state, file
// type group, mark, level, size, frame flag and position. Its texts are filled from the record
// line on demand (LoadFields) and dropped again (ReleaseFields), so that lists of a million
// URLs stay small in memory.
//
// State and Mark are changed only through their setters: the task's queue selections keep a
// cursor per selection and must hear of every change that can make an item eligible again.
class TMVQItem
{
public:
    TMVQItem() = default;
    TMVQItem(const TMVQItem &) = delete;
    TMVQItem &operator=(const TMVQItem &) = delete;

    TMVTask *Task = nullptr; // not owned
    int32_t Level = 0;
    int64_t Size = 0;
    int64_t Index = -1;        // line of the URL line in the list (even); -1 before AddItem
    void *ListItem = nullptr;  // the item's row in an Explore view, if any

    QItemState State() const { return m_state; }
    // Sets the state without keeping counters (LoadFields, list opening); SetState of the URL
    // list is the counter-keeping change.
    void AssignState(QItemState s);
    uint8_t Mark() const { return m_mark; }
    void SetMark(uint8_t m);

    const std::string &FileType() const;
    void SetFileType(std::string_view group);
    bool IsPage() const; // file type group "HTML"
    std::string Frame() const { return m_frame ? "Y" : ""; }
    void SetFrame(std::string_view f) { m_frame = (f == "Y"); }
    bool IsFrame() const { return m_frame; }

    // Texts, held while in use. Reading a text of an item whose texts are released gives "".
    std::string &URL() { return text().URL; }
    std::string &BaseURL() { return text().BaseURL; }
    std::string &Referrer() { return text().Referrer; }
    std::string &LastModified() { return text().LastModified; }
    std::string &LocalFile() { return text().LocalFile; }
    std::string &Title() { return text().Title; }
    std::string &DownloadResult() { return text().DownloadResult; }
    const std::string &URL() const { return ctext().URL; }
    const std::string &BaseURL() const { return ctext().BaseURL; }
    const std::string &Referrer() const { return ctext().Referrer; }
    const std::string &LastModified() const { return ctext().LastModified; }
    const std::string &LocalFile() const { return ctext().LocalFile; }
    const std::string &Title() const { return ctext().Title; }
    const std::string &DownloadResult() const { return ctext().DownloadResult; }

    // Empties URL, DownloadResult, Referrer, LastModified and Title; frees the text block when
    // nothing else (base URL, local file) is held.
    void ReleaseTexts();
    bool HasTexts() const { return m_text != nullptr; }

private:
    struct Texts {
        std::string URL, BaseURL, Referrer, LastModified, LocalFile, Title, DownloadResult;
    };
    Texts &text()
    {
        if (!m_text)
            m_text = std::make_unique<Texts>();
        return *m_text;
    }
    const Texts &ctext() const;
    void notifyTask();

    std::unique_ptr<Texts> m_text;
    const std::string *m_fileType = nullptr; // interned group name
    QItemState m_state = QItemState::None;
    uint8_t m_mark = 0;
    bool m_frame = false;

public:
    // Which queue selections the item was eligible for when its list last looked (one bit each);
    // kept by the list.
    uint8_t QueueBits = 0;
};
