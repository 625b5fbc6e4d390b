// Skins for the scroll-bar tests: the six colours of the painted bars in
// either style, packed by the test container writer.
#pragma once

#include <string>

#include "SkinWriter.h"
#include "TestUtil.h"

namespace scrollfix {

inline std::string ScrollBarXml(const std::string &Style, bool WithColors = true)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<Skin><System><ScrollBar";
    if (!Style.empty())
        xml += " Style=\"" + Style + "\"";
    xml += ">";
    if (WithColors)
        xml += "<ColorList MainColor=\"200,206,214\" LightColor=\"232,235,239\" DarkColor=\"150,158,170\" "
               "ArrowColor=\"70,78,90\" BackBarColor=\"241,243,245\" CornerColor=\"222,226,232\"/>";
    xml += "</ScrollBar></System></Skin>";
    return xml;
}

// A container on disk for as long as the object lives.
struct SkinFile
{
    kit::TempDir Dir;
    std::string Path;
    explicit SkinFile(const std::string &Xml)
    {
        kit::SkinWriter w;
        w.SetDescription(Xml);
        Path = Dir.File("Scroll.skn");
        w.SaveToFile(Path);
    }
};

} // namespace scrollfix
