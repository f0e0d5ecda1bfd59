// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
// The ad banner that saved pages show: a banner block behind the BODY start tag and a layer
// block before the BODY end tag, both loading the banner page.
#include "core/TMVApp.h"
#include "engine/MVParser.h"
#include "engine/MVThreadParse.h"
#include "platform/MVText.h"

namespace mv
{
namespace
{

std::string bannerBlock(const std::string &url)
{
    const std::string src = htmlEscape(url);
    return "\r\n<!-- Halvermont Movrel Ad Banner Insert -->\r\n"
           "<table width=\"100%\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">\r\n"
           "<tr>\r\n"
           "<td><ilayer id=\"ad1\" visibility=\"hide\" height=\"60\"></ilayer>"
           "<nolayer><iframe src=\""
           + src
           + "\" width=\"100%\" height=\"60\" marginwidth=\"0\" marginheight=\"0\" frameborder=\"0\" "
             "scrolling=\"no\"></iframe></nolayer></td>\r\n"
             "</tr>\r\n"
             "</table>\r\n"
             "<!-- End of Halvermont Movrel Ad Banner Insert-->\r\n";
}

std::string layerBlock(const std::string &url)
{
    return "\r\n<layer src=\"" + htmlEscape(url)
           + "\" id=\"a1\" visibility=\"hide\" width=\"600\" "
             "onload=\"moveToAbsolute(ad1.pageX, ad1.pageY); clip.height=60; visibility='show';\"></layer>\r\n";
}

} // namespace

std::string adBannerURL()
{
    try {
        const std::string url = ReadSetting(SettingsKey, "Ad Banner URL", DefaultAdBannerURL);
        return url.empty() ? std::string(DefaultAdBannerURL) : url;
    } catch (const std::exception &) {
        return DefaultAdBannerURL; // a value of another type: the default
    }
}

} // namespace mv

void InsertAdBanner(std::string &page, const std::string &bannerURL)
{
    TMVParser body;
    body.Text = std::move(page);
    body.Tag = "BODY";
    body.TagEnd = ">";
    body.GetAttributeValue();
    if (body.TagStart >= 1 && body.TagClose > 0)
        body.Text.insert(size_t(body.TagClose), mv::bannerBlock(bannerURL));

    TMVParser end;
    end.Text = std::move(body.Text);
    end.Tag = "/BODY";
    end.TagEnd = ">";
    end.GetAttributeValue();
    if (end.TagStart >= 1)
        end.Text.insert(size_t(end.TagStart - 1), mv::layerBlock(bannerURL));
    page = std::move(end.Text);
}
