// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "scheduling/MVRuleEditing.h"

#include <algorithm>

#include "core/TMVApp.h"

namespace mv
{

void FileTypeTree::Build(const std::vector<std::string> &selected)
{
    Groups.clear();
    std::vector<std::string> names, data;
    TMVProfile::FileTypeGroups(names, data);
    for (size_t g = 0; g < names.size(); ++g) {
        Group group;
        group.node.caption = names[g];
        // Each extension ends with ";": text after the last one is not an extension.
        std::string text;
        for (char c : data[g]) {
            if (c != ';') {
                text += c;
                continue;
            }
            const bool on = std::find(selected.begin(), selected.end(), text) != selected.end();
            group.extensions.push_back({text, on ? 2 : 1});
            text.clear();
        }
        computeGroupImage(group);
        Groups.push_back(std::move(group));
    }
    All = selected.empty();
}

void FileTypeTree::computeGroupImage(Group &group)
{
    bool someOff = false, someOther = false;
    for (const Node &e : group.extensions)
        (e.image == 1 ? someOff : someOther) = true;
    if (group.extensions.empty())
        group.node.image = 0;
    else if (someOff && someOther)
        group.node.image = 3;
    else if (someOther)
        group.node.image = 2;
    else
        group.node.image = 1;
}

std::vector<std::string> FileTypeTree::SelectedExtensions() const
{
    std::vector<std::string> list;
    for (const Group &g : Groups)
        for (const Node &e : g.extensions)
            if (e.image == 2)
                list.push_back(e.caption);
    return list;
}

void FileTypeTree::ClickImage(int group, int ext)
{
    if (group < 0 || group >= int(Groups.size()))
        return;
    Group &g = Groups[size_t(group)];
    if (ext < 0) {
        g.node.image = g.node.image == 1 ? 2 : 1;
        for (Node &e : g.extensions)
            e.image = g.node.image;
        return;
    }
    if (ext >= int(g.extensions.size()))
        return;
    Node &e = g.extensions[size_t(ext)];
    e.image = e.image == 1 ? 2 : 1;
    computeGroupImage(g);
}

bool FileTypeTree::CanDelete(const std::string &caption)
{
    static const char *const builtIn[] = {
        "HTML", ".htm", ".html", ".shtm", ".shtml", ".asp", "Images", ".gif", ".jpg", ".jpeg"};
    for (const char *b : builtIn)
        if (caption == b)
            return false;
    return true;
}

void FileTypeTree::DeleteExtension(int group, int ext)
{
    if (group < 0 || group >= int(Groups.size()) || ext < 0 || ext >= int(Groups[size_t(group)].extensions.size()))
        return;
    const std::string &name = Groups[size_t(group)].node.caption;
    const std::string target = Groups[size_t(group)].extensions[size_t(ext)].caption;
    // Entry by entry, so that an extension that begins another one leaves that one alone.
    const std::string value = fileTypeGroupValue(name);
    std::string kept, text;
    bool removed = false;
    for (char c : value) {
        if (c != ';') {
            text += c;
            continue;
        }
        if (!removed && text == target)
            removed = true;
        else
            kept += text + ';';
        text.clear();
    }
    kept += text; // what follows the last ";" stays as it was
    WriteSetting(FileTypesKey, name, kept);
}

void FileTypeTree::DeleteGroup(int group)
{
    if (group < 0 || group >= int(Groups.size()))
        return;
    DeleteSetting(FileTypesKey, Groups[size_t(group)].node.caption);
}

std::string fileTypeGroupValue(const std::string &group)
{
    return ReadSetting(FileTypesKey, group, std::string());
}

std::string saveFileTypeGroup(const std::string &group, const std::string &extensions)
{
    std::string text = extensions;
    if (!text.empty() && text.back() != ';')
        text += ';';
    WriteSetting(FileTypesKey, group, text);
    return text;
}

std::string URLFilterList::ChosenTag() const
{
    if (!CanEdit())
        return {};
    const std::string &entry = Items[size_t(Chosen)];
    for (const char *tag : {"[AL]", "[PL]", "[RL]"})
        if (entry.rfind(tag, 0) == 0)
            return tag;
    return {};
}

void URLFilterList::ReplaceChosen(const std::string &text)
{
    if (CanEdit())
        Items[size_t(Chosen)] = text;
}

void URLFilterList::RemoveChosen()
{
    if (!CanEdit())
        return;
    Items.erase(Items.begin() + Chosen);
    Chosen = -1;
}

std::string filterExplanation(const std::string &tag, const std::string &kind)
{
    const char *which = tag == "[AL]" ? "All links" : tag == "[PL]" ? "All PAGE links" : tag == "[RL]" ? "All RESOURCE links" : nullptr;
    if (!which || (kind != "Inc" && kind != "Ex"))
        return texts::FilterDesignText;
    const char *rest = kind == "Inc" ? " MUST contain all of the following characters, words or phrases."
                                     : " MUST NOT contain any of the following characters, words or phrases.";
    return std::string(which) + rest + " Separate each with a comma.";
}

void RuleValues::FillFrom(const TMVProfile &profile)
{
    Rename = profile.UseStartPageTitle;
    ModernWeb = profile.ModernWeb;
    Tree.Build(profile.FileTypes);
    Inc.Items = profile.IncludeFilters;
    Ex.Items = profile.ExcludeFilters;
    Inc.Chosen = Ex.Chosen = -1;
    if (profile.Depth == -1) {
        DepthChoice = AllLevels;
    } else if (profile.Depth == 0) {
        DepthChoice = ThisPageOnly;
    } else {
        DepthChoice = ThisPageAnd;
        Levels = std::clamp(int(profile.Depth), 1, 20);
    }
    PageLocation = std::min<int>(profile.PageLocation, 2);
    ResourceLocation = std::min<int>(profile.ResourceLocation, 2);
    Aggressive = profile.AggressiveParser != 0;
    if (profile.AggressiveParser == 1 || profile.AggressiveParser == 2)
        ScriptChoice = profile.AggressiveParser;
}

void RuleValues::WriteTo(TMVProfile &profile) const
{
    profile.Depth = DepthChoice == AllLevels ? -1 : DepthChoice == ThisPageOnly ? 0 : Levels;
    profile.FileTypes = Tree.All ? std::vector<std::string>() : Tree.SelectedExtensions();
    profile.PageLocation = uint8_t(PageLocation);
    profile.ResourceLocation = uint8_t(ResourceLocation);
    profile.UseStartPageTitle = Rename;
    profile.ModernWeb = ModernWeb;
    profile.ExcludeFilters = Ex.Items;
    profile.IncludeFilters = Inc.Items;
    profile.AggressiveParser = uint8_t(Aggressive ? ScriptChoice : 0);
}

} // namespace mv
