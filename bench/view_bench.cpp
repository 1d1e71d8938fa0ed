// Repainting the main window's picture view for a 6000 x 4000 picture:
// the whole 1600 x 1000 box at fit, 100 % and 400 %, and one pan step (the
// strips a 20-pixel scroll exposes); a zoom step with the exposure aid on
// (GUI thread only: the aid is measured once per picture, elsewhere), and
// that measure itself. Runs offscreen.

#include "imaging/Bitmap.h"
#include "app/ExposureMeasurer.h"
#include "app/PictureView.h"
#include "app/ViewLayout.h"
#include "imaging/FrameView.h"
#include "imaging/PictureExposure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// At these sizes the picture is 24 million pixels and the box 1.6 million.
constexpr int PicW = 6000, PicH = 4000, BoxW = 1600, BoxH = 1000;

// Function-local static, built once on first call; main calls it before any benchmark so building
// is never timed. Each channel is x^y, x+y or x*3 truncated to 8 bits.
TBitmap& Picture()
{
    static TBitmap picture = [] {
        TBitmap b(PicW, PicH, TPixelFormat::pf24bit);
        for (int y = 0; y < PicH; ++y) {
            std::uint8_t* row = b.ScanLine(y);
            for (int x = 0; x < PicW; ++x) {
                row[3 * x] = std::uint8_t(x ^ y);
                row[3 * x + 1] = std::uint8_t(x + y);
                row[3 * x + 2] = std::uint8_t(x * 3);
            }
        }
        return b;
    }();
    return picture;
}

std::unique_ptr<TPictureView> MakeView(bool fit, double zoom)
{
    auto view = std::make_unique<TPictureView>();
    view->resize(BoxW, BoxH);
    view->SetPicture(&Picture());
    // The layout for fit or the given zoom decides where the picture sits in the box; the view
    // gets it as its geometry.
    const TViewLayout v = ComputeViewLayout(PicW, PicH, BoxW, BoxH, fit, zoom);
    view->SetImageGeometry(QRect(v.Left, v.Top, v.Width, v.Height));
    return view;
}

void RepaintWholeBox(benchmark::State& state, bool fit, double zoom)
{
    auto view = MakeView(fit, zoom);
    QImage target(BoxW, BoxH, QImage::Format_RGB32);
    for (auto _ : state) {
        // A new painter each iteration, ended when it goes out of scope, so each round's painting
        // is finished within the round.
        QPainter painter(&target);
        view->PaintView(painter, QRect(0, 0, BoxW, BoxH));
        benchmark::DoNotOptimize(target.constBits());
    }
    // Items are box pixels, so the rate reads as pixels repainted per second.
    state.SetItemsProcessed(state.iterations() * BoxW * BoxH);
}

void BM_RepaintFit(benchmark::State& state) { RepaintWholeBox(state, true, 1.0); }
void BM_Repaint100(benchmark::State& state) { RepaintWholeBox(state, false, 1.0); }
void BM_Repaint400(benchmark::State& state) { RepaintWholeBox(state, false, 4.0); }

// What a 20-pixel scroll in both directions paints: the uncovered strips.
void BM_PanStep100(benchmark::State& state)
{
    auto view = MakeView(false, 1.0);
    QImage target(BoxW, BoxH, QImage::Format_RGB32);
    const QRect right(BoxW - 20, 0, 20, BoxH), bottom(0, BoxH - 20, BoxW, 20);
    for (auto _ : state) {
        view->ScrollBy(20, 20);
        QPainter painter(&target);
        view->PaintView(painter, right);
        view->PaintView(painter, bottom);
        benchmark::DoNotOptimize(target.constBits());
        // Once the horizontal scroll passes 4000 the current geometry is set again.
        if (view->ScrollPosition().x() > 4000)
            view->SetImageGeometry(view->ImageGeometry());
    }
}

// A zoom step and the repaint it brings, with the exposure aid showing.
void BM_ZoomStepExposureAid(benchmark::State& state)
{
    auto view = MakeView(true, 1.0);
    view->SetExposureAid(true);
    QElapsedTimer waited;
    waited.start();
    // The measure arrives from elsewhere, so events are processed in 50 ms slices for up to 60 s;
    // if it still has not arrived the benchmark is skipped.
    while (view->Exposure().Empty() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (view->Exposure().Empty()) {
        state.SkipWithError("the exposure measure never arrived");
        return;
    }
    QImage target(BoxW, BoxH, QImage::Format_RGB32);
    bool in = true;
    for (auto _ : state) {
        in ? view->ZoomIn() : view->ZoomOut();
        in = !in;
        QPainter painter(&target);
        view->PaintView(painter, QRect(0, 0, BoxW, BoxH));
        benchmark::DoNotOptimize(target.constBits());
    }
    // Reports how many measures were started, which shows whether zoom steps started new ones.
    state.counters["measures"] = view->ExposureMeasurer().MeasuresStarted();
}

// What the worker spends once per picture change.
void BM_MeasureExposure(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasurePictureExposure(FrameViewOf(Picture())).ClippedCount);
    state.SetItemsProcessed(state.iterations() * PicW * PicH);
}

// Reported time is wall time; CPU time is of the whole process, so work on other threads counts
// too.
BENCHMARK(BM_ZoomStepExposureAid)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MeasureExposure)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RepaintFit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Repaint100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Repaint400)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PanStep100)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, as the platform is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Picture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
