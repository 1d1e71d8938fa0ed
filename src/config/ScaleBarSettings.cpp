/*
 * Reads and writes the scale bar settings in an XML configuration file, under Kavelo / ScaleBar.
 * Load starts from the defaults and turns each unreadable choice into a message instead of
 * failing. Save writes all four values and flushes once.
 */
#include "config/ScaleBarSettings.h"

#include "config/uXMLConfigFile.h"

namespace {

// An integer in 0..last, or the default with a message.
int ReadChoice(const TXMLConfigFile& config, const char* name, int last, int fallback,
               std::vector<std::string>& problems)
{
    // The text must match a number exactly. "1" is accepted, while " 1", "01" or "1.0" give a
    // message and the fallback.
    const std::string text = config.ReadString(name, std::to_string(fallback));
    for (int i = 0; i <= last; ++i)
        if (text == std::to_string(i))
            return i;
    problems.push_back(std::string("config.xml: the scale bar's ") + name + " \"" + text +
                       "\" is not one of 0.." + std::to_string(last) + "; the default is used.");
    return fallback;
}

} // namespace

std::vector<std::string> TScaleBarSettings::Load(const std::string& path)
{
    std::vector<std::string> problems;
    *this = TScaleBarSettings();
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    // A file without these keys yields the defaults and no messages.
    if (!config.OpenKey("Kavelo", false) || !config.OpenKey("ScaleBar", false))
        return problems;
    Show = config.ReadBool("Show", false);
    Corner = TScaleBarCorner(ReadChoice(config, "Corner", 3, int(TScaleBarCorner::BottomRight), problems));
    Colour = TScaleBarColour(ReadChoice(config, "Colour", 2, int(TScaleBarColour::Auto), problems));
    BurnInPrint = config.ReadBool("BurnInPrint", false);
    return problems;
}

void TScaleBarSettings::Save(const std::string& path) const
{
    TXMLConfigFile config(path, "XML");
    config.AutoSave = false;
    config.OpenKey("Kavelo", true);
    config.OpenKey("ScaleBar", true);
    config.WriteValue("Show", Show);
    config.WriteValue("Corner", int(Corner));
    config.WriteValue("Colour", int(Colour));
    config.WriteValue("BurnInPrint", BurnInPrint);
    // With AutoSave off, nothing reaches the file until this Flush.
    config.Flush();
}
