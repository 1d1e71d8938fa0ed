#pragma once

#include "camera/CameraPanelLink.h"
#include "shell/ErrorBox.h"
#include "camera/MemoryStream.h"
#include "app/TwainFrame.h"
#include "imaging/uCompress.h"
#include "config/uOptionsObject.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A camera panel keeping the downloaded file in a stream, as the real one
// does; its position is wherever the last reader left it.
class TStreamPanel : public TCameraPanelLink {
public:
    TMemoryStream Stream;

    const std::vector<std::uint8_t>& RawPicture() const override { return Stream.Bytes(); }
    void ShowPanel() override {}
    void MinimizePanel() override {}
    bool FullScreenChecked() const override { return false; }
    void SetMaximized(bool) override {}

    void Deliver(TBitmap picture, const std::string& name, std::vector<std::uint8_t> bytes)
    {
        CapturedGraphic = std::make_unique<TBitmap>(std::move(picture));
        CapturedFileName = name;
        Stream.Assign(std::move(bytes));
        if (OnPictureCaptured)
            OnPictureCaptured(this);
    }
};

inline TBitmap SavePattern(int width, int height)
{
    TBitmap b(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 7);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 5);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    }
    return b;
}

// Stands in for the camera's file: every byte value, zeros included.
inline std::vector<std::uint8_t> CameraBytes(const char* magic, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (std::size_t i = 0; magic[i] && i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(magic[i]);
    return bytes;
}

inline std::string AsString(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A main window with a stream panel and the quality dialog wired in; the save
// dialog answers what the test says and records what it was asked.
class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeFrame();
        TErrorBox::Hook = [this](const QString& text) { errors.push_back(text); };
    }
    void TearDown() override { TErrorBox::Hook = nullptr; }

    // A new main window (its first activation shows it).
    void MakeFrame()
    {
        frame.reset();
        frame = std::make_unique<TfrmTwain>();
        compress = new TfrmCompress(frame.get());
        frame->SetCompressDialog(compress);
        frame->SetCameraPanel(&panel);
        frame->FirstActivationWork();
        frame->Saving().SaveFileNameChooser = [this](QWidget*, const TSaveDialogRequest& request) {
            requests.push_back(request);
            TSaveDialogAnswer answer{nextPath, nextFilter};
            nextFilter = 0;
            return answer;
        };
        frame->ScrollBox()->resize(400, 300);
    }

    void Capture(const std::string& name, std::vector<std::uint8_t> bytes)
    {
        panel.Deliver(SavePattern(40, 30), name, std::move(bytes));
    }

    // Ctrl+S with the dialog answering path (empty: Cancel).
    void SaveAs(const std::string& path, int chosenFilter = 0)
    {
        nextPath = path.empty() ? QString() : QString::fromStdString(path);
        nextFilter = chosenFilter;
        frame->acFileSave->trigger();
    }

    TempDir home;
    ScopedHome scopedHome{home.Folder()};
    TempDir out;
    TStreamPanel panel;
    std::unique_ptr<TfrmTwain> frame;
    TfrmCompress* compress = nullptr;
    std::vector<TSaveDialogRequest> requests;
    std::vector<QString> errors;
    QString nextPath;
    int nextFilter = 0;
};
