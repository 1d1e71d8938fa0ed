#pragma once

// The outside readers our tagged pictures are checked with (exiftool, ImageJ)
// and the parts of a JPEG that tagging must leave alone.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

inline bool ToolInstalled(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What the command prints on its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

inline std::string Quoted(const std::string& path)
{
    std::string q = "'";
    for (char c : path)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// exiftool's value of one tag ("-IPTC:ObjectName") as stored; the items of
// a list one a line.
inline std::string ExifToolValue(const std::string& path, const std::string& tag)
{
    std::string out = CommandOutput("exiftool -b -n -charset iptc=UTF8 " + tag + " " + Quoted(path) + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline bool ImageJInstalled()
{
    return ToolInstalled("xvfb-run") && ToolInstalled("java") && std::system("test -r /usr/share/java/ij.jar") == 0;
}

// ImageJ's pixel size of the file: "unit width height" as its macro
// getPixelSize gives them. ImageJ needs a display even in batch mode.
inline std::string ImageJPixelSize(const std::string& path, const std::string& macroFolder)
{
    const std::string macro = macroFolder + "/pixelsize.ijm";
    if (FILE* f = std::fopen(macro.c_str(), "w")) {
        // The micro sign in ASCII: without a UTF-8 locale Java prints it as '?'.
        std::fputs("open(getArgument());\ngetPixelSize(unit, pw, ph);\nunit = replace(unit, fromCharCode(181), \"MICRO\");\n"
                   "print(\"SIZE \" + unit + \" \" + d2s(pw, 9) + \" \" + d2s(ph, 9));\n",
                   f);
        std::fclose(f);
    }
    // A display of its own, away from the one other tests' xvfb-run -a start at.
    const std::string display = std::to_string(300 + ::getpid() % 600);
    const std::string out = CommandOutput("xvfb-run -a -n " + display +
                                          " java -Djava.awt.headless=false -jar /usr/share/java/ij.jar -batch " +
                                          Quoted(macro) + " " + Quoted(path) + " 2>/dev/null");
    const auto at = out.find("SIZE ");
    if (at == std::string::npos)
        return "no answer: " + out;
    std::string line = out.substr(at + 5);
    line = line.substr(0, line.find('\n'));
    if (line.rfind("MICRO", 0) == 0)
        line = "\u00b5" + line.substr(5);
    return line;
}

// Everything from the first start-of-scan marker on: the compressed image.
inline std::vector<std::uint8_t> JpegScanBytes(const std::vector<std::uint8_t>& jpeg)
{
    for (std::size_t i = 2; i + 1 < jpeg.size();) {
        if (jpeg[i] != 0xFF)
            return {};
        const std::uint8_t marker = jpeg[i + 1];
        if (marker == 0xDA)
            return {jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end()};
        if (i + 3 >= jpeg.size())
            return {};
        i += 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    return {};
}

// The decoded RGB pixels.
inline std::vector<std::uint8_t> DecodedJpegPixels(const std::vector<std::uint8_t>& jpeg)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> pixels(std::size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}
