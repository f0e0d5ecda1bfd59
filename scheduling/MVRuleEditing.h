// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#pragma once

#include <string>
#include <vector>

#include "core/TMVProfile.h"

namespace mv
{

// The file type tree of the profile and task editors without its widget: one group per value of
// the File Types key, each with its extensions and a check image (0 group without extensions,
// 1 not selected, 2 selected, 3 some of the group's extensions selected). Changes to the groups
// are written to the store at once.
class FileTypeTree
{
public:
    struct Node {
        std::string caption;
        int image = 1;
    };
    struct Group {
        Node node;
        std::vector<Node> extensions;
    };

    std::vector<Group> Groups;
    bool All = false; // "All": every file type, whatever the tree shows

    // Reads the groups from the store and selects the given extensions (exact comparison).
    void Build(const std::vector<std::string> &selected);
    // Builds again, keeping the extensions selected now.
    void Rebuild() { Build(SelectedExtensions()); }
    // The extensions whose image is 2, in tree order.
    std::vector<std::string> SelectedExtensions() const;
    // A press on a check image: 1 becomes 2, anything else 1; a group passes its new image to its
    // extensions, an extension's group takes its image from its extensions again. ext -1: the group.
    void ClickImage(int group, int ext);
    // The built-in groups and extensions stay.
    static bool CanDelete(const std::string &caption);
    // Removes the entry equal to the extension (and its ";") from its group's value.
    void DeleteExtension(int group, int ext);
    void DeleteGroup(int group);

    static void computeGroupImage(Group &group);
};

// The text of a group's value in the File Types key ("" when there is none).
std::string fileTypeGroupValue(const std::string &group);
// The file type dialog's OK: a final ";" is added to non-empty extensions; the value is written.
// Returns the extensions as written.
std::string saveFileTypeGroup(const std::string &group, const std::string &extensions);

// One URL filter list of the editors ("Inc" include, "Ex" exclude), with the entry chosen.
class URLFilterList
{
public:
    explicit URLFilterList(std::string kind)
        : Kind(std::move(kind))
    {}
    std::string Kind;
    std::vector<std::string> Items;
    int Chosen = -1;

    bool CanEdit() const { return Chosen >= 0 && Chosen < int(Items.size()); }
    void Add(const std::string &tag, const std::string &text) { Items.push_back(tag + text); }
    // The tag of the chosen entry ("[AL]", "[PL]", "[RL]"), or empty when it has none.
    std::string ChosenTag() const;
    void ReplaceChosen(const std::string &text);
    void RemoveChosen();
};

// The filter dialog's explanation for a tag and a kind.
std::string filterExplanation(const std::string &tag, const std::string &kind);

// The rule controls that both editors show, as values: file types, depth, locations, the script
// parser, the rename and modern-web switches, and the two filter lists.
struct RuleValues {
    enum Depth { ThisPageOnly, ThisPageAnd, AllLevels };
    FileTypeTree Tree;
    int DepthChoice = AllLevels;
    int Levels = 1;
    int PageLocation = 1;
    int ResourceLocation = 2;
    bool Aggressive = true;
    int ScriptChoice = 1; // 1 inside SCRIPT only, 2 the whole page
    bool Rename = true;
    bool ModernWeb = false;
    URLFilterList Inc{"Inc"};
    URLFilterList Ex{"Ex"};

    void FillFrom(const TMVProfile &profile);
    void WriteTo(TMVProfile &profile) const;
};

} // namespace mv

namespace mv::texts
{
inline constexpr const char *ConfirmDeleteFileType = "Are you sure you want to delete the ";
inline constexpr const char *FileTypeSuffix = " file type?";
inline constexpr const char *FileTypeGroupSuffix = " file type group?";
inline constexpr const char *FilterDesignText =
    "All links must contain all of the following characters, words or phrases. Separate each with a comma.";
} // namespace mv::texts
