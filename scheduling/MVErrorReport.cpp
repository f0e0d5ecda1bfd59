// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVErrorReport.h"

#include "core/MVURL.h"
#include "core/MVUrlList.h"
#include "core/TMVApp.h"
#include "core/TMVTask.h"
#include "platform/MVFiles.h"
#include "platform/MVText.h"

namespace mv
{

namespace
{

constexpr const char *RowColours[2] = {"\"#F5F5F5\"", "\"#E9E9E9\""};
constexpr const char *ErrorState = "3";

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lists written by older copies are in Windows-1252; each line is taken on its own.
        lines.push_back(toUtf8Text(line));
        from = end + 1;
    }
    return lines;
}

std::string firstField(const std::string &line)
{
    const size_t sep = line.find(RecordSeparator);
    return sep == std::string::npos ? line : line.substr(0, sep);
}

std::string cell(const char *colour, const std::string &content)
{
    return std::string("<td bgcolor=") + colour + "><font face=\"Arial\" size=\"2\">" + content + "</font></td>";
}

std::string link(const std::string &url)
{
    return "<a href=\"" + htmlEscape(safeLinkTarget(url)) + "\">" + htmlEscape(url) + "</a>";
}

} // namespace

std::string safeLinkTarget(const std::string &url)
{
    // Only web addresses: a "javascript:" or "data:" target from a hostile page never becomes a
    // link the person can click in the report.
    const std::string trimmed = trim(url);
    if (startsWithNoCase(trimmed, "http://") || startsWithNoCase(trimmed, "https://"))
        return trimmed;
    return {};
}

std::vector<std::string>
errorReportLines(const std::string &name, const std::string &title, const std::vector<std::string> &listLines)
{
    std::vector<std::string> out = {
        "<font face=\"Arial\" size=\"5\"><strong>Movrel Error Report</strong></font><br>",
        "<font face=\"Arial\" size=\"2\"><strong>Task: " + htmlEscape(name) + " -  " + htmlEscape(title)
            + "</strong></font><br>",
        "<table cellpadding=\"4\" cellspacing=\"4\">",
        "<tr>",
        "<td bgcolor=\"#004080\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>URL</strong></font></td>",
        "<td bgcolor=\"#004080\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>Error</strong></font></td>",
        "<td bgcolor=\"#004080\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>Referrer</strong></font></td>",
        "</tr>",
    };
    size_t rows = 0;
    for (size_t i = 1; i < listLines.size(); ++i) {
        const std::string &record = listLines[i];
        if (firstField(record) != ErrorState)
            continue;
        const char *colour = RowColours[rows % 2];
        ++rows;
        out.push_back("<tr>");
        out.push_back(cell(colour, link(listLines[i - 1])));
        out.push_back(cell(colour, htmlEscape(RecordField(record, 1))));
        out.push_back(cell(colour, link(RecordField(record, 5))));
        out.push_back("</tr>");
    }
    out.push_back("</table>");
    return out;
}

std::string errorReportPath(const TMVTask &task)
{
    // The name comes from the task file, which may have been edited by hand: it never leads
    // out of the temp folder.
    return App().GetTempFolder() + ReplaceInvalidFileChars(task.Name, '_') + "_errors.htm";
}

} // namespace mv

mv::Result<std::string> ErrorReport(TMVTask *task)
{
    using Fail = mv::Result<std::string>;
    // The file lags behind a running task's list by up to its save interval: write it first.
    if (task->Dirty && !task->UrlList.Empty()) {
        if (const mv::Status saved = SaveUrlList(task); !saved)
            return Fail::fail(saved.error());
    }
    const std::string listFile = task->DwnFile();
    const mv::Result<std::string> text = mv::readWholeFile(listFile);
    if (!text)
        return Fail::fail(text.error());
    const std::vector<std::string> lines =
        mv::errorReportLines(task->Name, task->StartPageTitle, mv::splitLines(text.value()));
    std::string page;
    for (const std::string &line : lines)
        page += line + "\r\n";
    const std::string path = mv::errorReportPath(*task);
    mv::forceDirectories(mv::extractFilePath(path));
    if (const mv::Status written = mv::writeFileAtomic(path, page); !written)
        return Fail::fail(written.error());
    return path;
}
