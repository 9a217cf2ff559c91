// The imaging canvas: hints to layers, the paint throttle and the layer cache, the first hint,
// plot-rectangle answers, printing geometry, and renderings for copy and export.
#include "ImagingPane.h"

#include "FileTypes.h"
#include "FloatingPeakTip.h"
#include "GdiQt.h"
#include "GraphRenderer.h"
#include "LXGdiplus.h"
#include "LXGraphicsErrors.h"
#include "LXMessage.h"
#include "QLReflexion.h"
#include "PlotAreaWindow.h"
#include "QlwDoc.h"
#include "TestSupport.h"
#include "ToolRecords.h"
#include "UpdateHint.h"
#include "WidgetApp.h"
#include "WndQt.h"
#include "testing/FakeClock.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {
// Counts the tools-layer draws it takes part in.
class CountingTool : public CTool
{
public:
    // Starts visible so the canvas takes this tool into its tools layer; the tests read draws to
    // tell whether that layer was drawn again or taken from its cache.
    CountingTool() { m_rec.visible = 1; }
    void Notify(int, int) override {}
    // Ignores the renderer and only counts, so a draw costs nothing and leaves no pixels in any
    // layer.
    void Draw(CGraphRenderer*) override { ++draws; }
    int draws = 0;
};

// The canvas with its protected state in reach of the tests.
class TestCanvas : public CImagingPane
{
public:
    // These hand out references to the layer buffers themselves, so a test can plant a pixel in
    // one layer and later see whether a redraw wiped it, or read its pending-clear flag.
    CImageBuffer& PlotBuffer() { return m_plotBuffer; }
    CImageBuffer& ToolsBuffer() { return m_toolsBuffer; }
    CImageBuffer& TopBuffer() { return m_topBuffer; }
    CImageBuffer& Composite() { return m_composite; }
    // The picture the window is given: the composite, or the base layer when nothing lies over it.
    Gdiplus::Bitmap* Shown() const { return ShownBitmap(); }
    // True while a paint asked for inside the throttle interval waits to run; the throttle test
    // expects it set 50 ms after a paint and cleared once the deferred paint has drawn.
    bool DeferredPaintPending() const { return m_bDeferredPaint; }
    void SetScrollerShown(bool shown) { m_bScrollerShown = shown; }
    const COverviewBox& Scroller() const { return m_scroller; }
    void SetPeakTip(const std::shared_ptr<CFloatingPeakTip>& tip) { m_pPeakTip = tip; }
    // Enters the printing state the way a print does, without drawing.
    void BeginPrintState(CDC* dc, const PrintPage& page)
    {
        // Only the address of the page is kept, so the PrintPage must outlive the print state;
        // each caller keeps it alive until EndPrintState clears the pointer.
        m_pPrintPage = &page;
        PreparePrintScale(dc);
    }
    void EndPrintState()
    {
        // Puts the drawing DPI and text scale back to their screen values, so a later test or
        // screen paint does not inherit the printer geometry; the printing test checks the DPI
        // matches the screen again afterwards.
        m_pPrintDC = nullptr;
        m_pPrintPage = nullptr;
        g_drawDpi = g_screenDpi;
        g_textScale = 1.0f;
    }
};

// Returns a path inside a canvas subfolder of the scratch directory and creates that folder if
// needed; an existing file of that name stays until a caller removes it.
std::string Scratch(const std::string& name)
{
    const auto dir = std::filesystem::path(qlwtest::ScratchDir()) / "canvas";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// The bound only ends a test that would hang.
bool PumpUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ImagingPaneTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite: the widget application and the file-type recogniser have to
    // exist before SetUp opens any document.
    static void SetUpTestSuite()
    {
        qlwtest::EnsureWidgetApp("test_plot");
        InstallFileTypeRecogniser();
    }

    void SetUp() override
    {
        // The rutile example from the source tree; if it fails to open, or still has a pattern
        // waiting to be recomputed, the test stops at once instead of drawing a half-loaded plot.
        const std::string rutile = std::string(QLW_SOURCE_DIR) + "/examples/rutile.cif";
        ASSERT_TRUE(doc.OnOpenDocument(CString(rutile.c_str()).GetString()));
        ASSERT_FALSE(doc.AnyPatternNeedsRecompute());
        // The settings hold the counting tool as one more shared owner, so each tools-layer draw
        // of this document adds to tool->draws.
        doc.GetSettings()->m_tools.push_back(tool);
        // The canvas is 640 x 480 inside a 900 x 700 parent; the loops, copies and size checks
        // below assume those exact dimensions unless a test resizes the canvas.
        ASSERT_TRUE(parent.CreateEx(0, nullptr, L"Canvas", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0));
        ASSERT_TRUE(canvas.Create(&parent, CRect(0, 0, 640, 480)));
        canvas.SetDocument(&doc);
        canvas.ShowWindow(SW_SHOW);
        parent.ShowWindow(SW_SHOW);
        // Lets the show and expose events run before the test body starts, so the test starts from
        // a canvas that is already on screen.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The child canvas is destroyed before its parent window.
        canvas.DestroyWindow();
        parent.DestroyWindow();
    }

    // A hint as the graphics pane hands it on; immediate, so the paint happens now.
    // Prints the plot over the whole page through a DC on the painter; true when the DC is handed
    // back still printing.
    bool PrintOn(QPainter& painter, const QSize& page, int dpi)
    {
        // Wraps the painter in an HDC sized to the page at the given DPI. The CDC is detached
        // before DeletePainterDC so that it no longer holds the handle when the handle is deleted.
        HDC hdc = qlw::CreatePainterDC(&painter, RECT{0, 0, page.width(), page.height()}, dpi);
        CDC dc;
        dc.Attach(hdc);
        CImagingPane::PrintPage target;
        target.drawRect = RECT{0, 0, page.width(), page.height()};
        canvas.PrintPlot(&dc, target);
        // Read after PrintPlot returns; the printing test expects false, meaning the DC comes back
        // in the same state it had before the print.
        const bool printing = dc.IsPrinting() != FALSE;
        dc.Detach();
        qlw::DeletePainterDC(hdc);
        return printing;
    }

    // A plain code hint with its last argument true. Tests advance the fake clock by 200 ms before
    // most of these calls, past the throttle interval, so the paint is expected to happen during
    // the call.
    void Hint(std::int32_t code)
    {
        CUpdateHint hint(code, &doc, nullptr, true);
        canvas.OnDocumentUpdate(&hint);
    }
    void PlotUpdate(std::uint16_t mask)
    {
        // Asks for a redraw of just the layers whose bits are set in mask;
        // CUHRequestPlotUpdate::kRedrawAll becomes 0xFFFF, which covers every layer.
        CUHRequestPlotUpdate hint(&doc, nullptr, true, mask);
        canvas.OnDocumentUpdate(&hint);
    }
    // RDW_UPDATENOW has the invalidated area painted before the call returns, rather than left in
    // the event queue.
    void PaintNow() { canvas.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
    QWidget* Widget() { return qlw::WidgetOf(canvas.GetSafeHwnd()); }
    // What the canvas has put on screen: its part of the window's backing store.
    QImage OnScreen()
    {
        QWidget* w = Widget();
        // Each step returns null if the one before it failed, so a canvas without a widget, store
        // or image backing gives a null QImage. Callers assert against that before comparing
        // pixels.
        QBackingStore* store = w ? w->window()->backingStore() : nullptr;
        auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
        if (!image) return QImage();
        // The canvas's offset inside its top-level window; the backing store covers the whole
        // window, so the canvas's part is cut out from there.
        const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
        return image->copy(QRect(at, w->size())).convertToFormat(QImage::Format_ARGB32);
    }
    // Marks a pixel of the canvas on screen, to see whether a paint copies over it.
    void MarkOnScreen(const QPoint& at, QRgb colour)
    {
        QWidget* w = Widget();
        auto* image = dynamic_cast<QImage*>(w->window()->backingStore()->paintDevice());
        // Writes straight into the backing store, bypassing any paint; the pixel changes again
        // only if a later paint copies over it.
        if (image) image->setPixel(w->mapTo(w->window(), at), colour);
    }
    // Returns -1 when the sizes differ, so a check against 0 fails rather than passes. The default
    // empty skip rectangle contains no point, so then every pixel is compared.
    static int Differing(const QImage& a, const QImage& b, const QRect& skip = QRect())
    {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (!skip.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
        return n;
    }

    // Declared first, so it is built before and destroyed after the document and the canvas. The
    // tests move it forward by hand to carry the canvas past its paint throttle.
    qlwtest::FakeClock clock;
    CQlwDoc doc;
    // Also held by the document's settings once SetUp adds it, so the same counter sees every
    // tools-layer draw.
    std::shared_ptr<CountingTool> tool = std::make_shared<CountingTool>();
    CWnd parent;
    TestCanvas canvas;
};

TEST(ImagingPane, HintCodesNameTheLayersToRedraw)
{
    // Each hint code is paired with the layer bits it must invalidate. Code 3 gives 5 (bits 0 and
    // 2). Code 27 gives 0: no layer is drawn again, only the composite, as the next test shows.
    const struct {
        std::int32_t code;
        std::uint16_t mask;
    } cases[] = {{3, 5}, {5, 7}, {21, 7}, {27, 0}, {36, 3}, {0, 1}, {7, 1}, {19, 1}, {24, 1}};
    // The hints carry no document, so MaskForHint has to decide from the code alone.
    for (const auto& c : cases) EXPECT_EQ(CImagingPane::MaskForHint(CUpdateHint(c.code, nullptr)), c.mask) << c.code;
    EXPECT_EQ(CImagingPane::MaskForHint(CUHRequestPlotUpdate(nullptr, nullptr, false, 4)), 4);
    EXPECT_EQ(CImagingPane::MaskForHint(CUHRequestPlotUpdate(nullptr, nullptr, false, CUHRequestPlotUpdate::kRedrawAll)),
              0xFFFF);
}

TEST_F(ImagingPaneTest, LayersAreRedrawnOnlyWhenTheirBitIsInvalidated)
{
    // The first hint builds every layer, so the tool has been drawn once.
    Hint(kHintPatternTree);
    ASSERT_TRUE(canvas.GetRenderer());
    ASSERT_TRUE(canvas.PlotBuffer().m_pBitmap);
    EXPECT_EQ(tool->draws, 1);
    // A mark only the cached plot body holds: a redraw of that layer would wipe it.
    const Gdiplus::Color mark(0xFF123456u);
    // Written only into the cached plot-body bitmap. Any later check that still finds it proves
    // that layer was reused rather than drawn again.
    canvas.PlotBuffer().m_pBitmap->SetPixel(3, 3, mark);
    auto marked = [&] {
        Gdiplus::Color c;
        canvas.PlotBuffer().m_pBitmap->GetPixel(3, 3, &c);
        return c.GetValue() == mark.GetValue();
    };

    // 200 ms is past the throttle interval, so the update below paints during the call instead of
    // being deferred.
    clock.Advance(200);
    PlotUpdate(CImagingPane::kLayerTools);
    EXPECT_EQ(tool->draws, 2) << "the tools layer is drawn again";
    EXPECT_TRUE(marked()) << "the plot body comes from its buffer";

    clock.Advance(200);
    const CGraphRenderer* before = canvas.GetRenderer().get();
    // Code 27 invalidates no layer. The new renderer shows a composite was still painted, and the
    // unchanged draw count shows it came from the cached layers.
    Hint(27);
    EXPECT_NE(canvas.GetRenderer().get(), before) << "the composite was painted again";
    EXPECT_EQ(tool->draws, 2) << "from the cached layers only";
    EXPECT_TRUE(marked());
    Gdiplus::Color shown;
    // The pixel the window is shown has the mark too, so the composite is made from the plot
    // buffer exactly as cached.
    canvas.Shown()->GetPixel(3, 3, &shown);
    EXPECT_EQ(shown.GetValue(), mark.GetValue()) << "composed as it was cached";

    clock.Advance(200);
    // Code 3 carries mask 5, which covers both the plot body and the tools, so the tool is drawn a
    // third time and the mark is gone.
    Hint(kHintBackground);
    EXPECT_EQ(tool->draws, 3);
    EXPECT_FALSE(marked()) << "code 3 redraws the plot body";
}

TEST_F(ImagingPaneTest, ToolsMovedAloneComposeTheSamePictureAsAWholeRedrawAndLeaveThePlotElsewhere)
{
    CDiffractionSettings& s = *doc.GetSettings();
    CRuler* ruler = s.GetRuler(true);
    // Aiming the ruler at this canvas's window makes it one of the tools this canvas draws.
    ruler->m_target = canvas.m_hWnd;
    ruler->m_rec.visible = 1;
    CCursor* cursor = s.GetCursor(true);
    cursor->m_target = canvas.m_hWnd;
    cursor->m_rec.visible = 1;
    Hint(kHintPatternTree);
    ASSERT_TRUE(canvas.Composite().m_pBitmap);
    const Gdiplus::Color mark(0xFF123456u);
    // Steps of a drag, a jump across the plot, the ruler selected (guide lines and readouts over
    // the whole plot), hidden and shown again.
    const struct {
        float dx, dy;
        bool shown, visible;
    } steps[] = {{4, 0, false, true},  {-4, 3, false, true}, {250, -120, false, true},
                 {5, 5, true, true},   {-300, 90, true, true}, {0, 0, true, false},
                 {10, 0, false, true}, {0, 0, false, true}};
    // For each step, the picture left by a tools-only update is compared with a whole redraw of
    // the same state. Any difference outside pixel (0,0) means the partial composition missed some
    // area.
    for (const auto& step : steps) {
        ruler->m_rec.x += step.dx;
        ruler->m_rec.y += step.dy;
        ruler->m_shown = step.shown;
        ruler->m_rec.visible = step.visible;
        // The top-left pixel lies under no tool: only a whole composition would overwrite it.
        canvas.Composite().m_pBitmap->SetPixel(0, 0, mark);
        clock.Advance(200);
        PlotUpdate(CImagingPane::kLayerTools);
        // Copied because the whole redraw that follows paints into this same composite bitmap.
        const QImage stepped = canvas.Composite().m_pBitmap->Q().copy();
        EXPECT_EQ(stepped.pixel(0, 0), mark.GetValue()) << "a tools step composes only where the tools were and are";

        clock.Advance(200);
        PlotUpdate(CUHRequestPlotUpdate::kRedrawAll);
        const QImage whole = canvas.Composite().m_pBitmap->Q();
        ASSERT_EQ(stepped.size(), whole.size());
        int differing = 0;
        QRect where;  // told on failure: which part of the picture the steps lost
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if ((x || y) && stepped.pixel(x, y) != whole.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        // The step index comes from the element's distance from the start of the array. The
        // bounding rectangle of all differing pixels is printed to show where they lie.
        EXPECT_EQ(differing, 0) << "step " << (&step - steps) << " in x " << where.left() << ".." << where.right()
                                << ", y " << where.top() << ".." << where.bottom();
    }
}

TEST_F(ImagingPaneTest, ToolsMovedAloneReachTheWindowWhereTheyChangedAndNowhereElse)
{
    CDiffractionSettings& s = *doc.GetSettings();
    CRuler* ruler = s.GetRuler(true);
    ruler->m_target = canvas.m_hWnd;
    ruler->m_rec.visible = 1;
    Hint(kHintPatternTree);
    // The copy is cut to the canvas size and converted to ARGB32, so its pixels compare directly
    // with what OnScreen returns.
    auto shown = [&] { return canvas.Shown()->Q().copy(0, 0, 640, 480).convertToFormat(QImage::Format_ARGB32); };
    ASSERT_FALSE(OnScreen().isNull());
    const QRgb mark = 0xFF123456u;
    // Drag steps, the ruler selected (guide lines across the plot in several pieces), a jump and
    // hidden; each asked at once or left to the queue, as a tool's own request is.
    const struct {
        float dx, dy;
        bool shown, visible, immediate;
    } steps[] = {{4, 0, false, true, true},   {-4, 3, false, true, false}, {5, 5, true, true, true},
                 {-3, 2, true, true, false},  {200, -90, true, true, true}, {0, 0, true, false, true}};
    for (const auto& step : steps) {
        const int i = int(&step - steps);
        ruler->m_rec.x += step.dx;
        ruler->m_rec.y += step.dy;
        ruler->m_shown = step.shown;
        ruler->m_rec.visible = step.visible;
        // The mark goes into the window's own pixels this time, to show that the paint copies only
        // the changed area to the screen.
        MarkOnScreen(QPoint(0, 0), mark);
        clock.Advance(200);
        const CGraphRenderer* before = canvas.GetRenderer().get();
        // Steps alternate between an immediate request and a queued one. PumpUntil waits for a new
        // renderer as the sign that the paint has actually happened, whichever way it was asked
        // for.
        canvas.InvalidateLayers(CImagingPane::kLayerTools, step.immediate);
        EXPECT_TRUE(PumpUntil([&] { return canvas.GetRenderer().get() != before; })) << "step " << i;
        const QImage screen = OnScreen();
        // If the mark survives, the paint did not copy this corner, where the ruler neither was
        // nor is.
        EXPECT_EQ(screen.pixel(0, 0), mark) << "step " << i << ": copied where no tool was or is";
        EXPECT_EQ(Differing(screen, shown(), QRect(0, 0, 1, 1)), 0) << "step " << i;

        clock.Advance(200);
        PlotUpdate(CUHRequestPlotUpdate::kRedrawAll);
        // The screen captured after the tools-only step must equal the screen after a whole
        // redraw, apart from the marked pixel.
        EXPECT_EQ(Differing(screen, OnScreen(), QRect(0, 0, 1, 1)), 0) << "step " << i << ": as a whole redraw shows it";
    }
}

TEST_F(ImagingPaneTest, WithNothingOverThePlotTheWindowShowsThePlotLayerAndLaterCompositionsCatchUp)
{
    CDiffractionSettings& s = *doc.GetSettings();
    CRuler* ruler = s.GetRuler(true);
    ruler->m_target = canvas.m_hWnd;
    // Starting with the ruler hidden leaves nothing over the plot, so the window is expected to
    // show the plot layer itself.
    ruler->m_rec.visible = 0;
    Hint(kHintPatternTree);
    auto shown = [&] { return canvas.Shown()->Q().copy(0, 0, 640, 480).convertToFormat(QImage::Format_ARGB32); };
    auto base = [&] { return canvas.PlotBuffer().m_pBitmap->Q().copy(0, 0, 640, 480).convertToFormat(QImage::Format_ARGB32); };
    ASSERT_FALSE(OnScreen().isNull());
    EXPECT_EQ(Differing(OnScreen(), base()), 0) << "the plot layer alone, as a copy of it would show";

    // Each step: the ruler shown or hidden, by a tools update or a whole one, with or without the
    // overview box; the picture must be the one a whole redraw of the same state composes.
    const struct {
        bool visible, whole, box;
    } steps[] = {{true, false, false}, {false, false, false}, {true, true, false}, {false, true, false},
                 {false, true, true},  {true, false, false},  {false, true, false}, {true, true, true}};
    for (const auto& step : steps) {
        const int i = int(&step - steps);
        ruler->m_rec.visible = step.visible;
        // Switches the overview box on or off for this step. When it is on, the step is checked a
        // different way below.
        canvas.SetScrollerShown(step.box);
        clock.Advance(200);
        PlotUpdate(step.whole ? CUHRequestPlotUpdate::kRedrawAll : CImagingPane::kLayerTools);
        const QImage stepped = shown();
        EXPECT_EQ(Differing(OnScreen(), stepped), 0) << "step " << i;
        if (step.box) {
            // Away from the box, the plot layer and the ruler as a composition without the box has them.
            const auto& f = canvas.Scroller().GetBoxRect().m_float;
            // The box rectangle is grown by 2 pixels on each side and used as the area to skip.
            // Outside it, the picture must equal a composition made without the box.
            const QRect box = QRectF(f.X, f.Y, f.Width, f.Height).toAlignedRect().adjusted(-2, -2, 2, 2);
            canvas.SetScrollerShown(false);
            clock.Advance(200);
            PlotUpdate(CUHRequestPlotUpdate::kRedrawAll);
            const int away = Differing(stepped, shown(), box);
            EXPECT_EQ(away, 0) << "step " << i;
            // The full comparison must find differences; otherwise the box was never drawn and the
            // skip check above would prove nothing.
            EXPECT_GT(Differing(stepped, shown()), 0) << "step " << i << ": the box is drawn";
            continue;
        }
        clock.Advance(200);
        PlotUpdate(CUHRequestPlotUpdate::kRedrawAll);
        EXPECT_EQ(Differing(stepped, shown()), 0) << "step " << i;
        // With the ruler hidden as well, the window shows the plot layer alone.
        if (!step.visible) EXPECT_EQ(Differing(stepped, base()), 0) << "step " << i;
    }
}

TEST_F(ImagingPaneTest, PaintsAtMostEveryHundredMillisecondsAndShowsTheLastPictureMeanwhile)
{
    Hint(kHintPatternTree);
    ASSERT_EQ(tool->draws, 1);
    const CGraphRenderer* first = canvas.GetRenderer().get();

    // Only 50 ms after the first paint, inside the throttle interval: nothing is drawn now, and a
    // deferred paint is recorded instead.
    clock.Advance(50);
    PlotUpdate(CImagingPane::kLayerTools);
    EXPECT_EQ(tool->draws, 1) << "50 ms after a paint nothing is drawn";
    EXPECT_EQ(canvas.GetRenderer().get(), first);
    EXPECT_TRUE(canvas.DeferredPaintPending()) << "but a later paint is asked for";

    // A paint in between shows the last composite, not an empty window.
    const QImage grabbed = Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage& composite = canvas.Shown()->Q();
    int differing = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            if (grabbed.pixel(x, y) != composite.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);

    // With the earlier 50 ms this makes 110 ms since the last paint, past the interval, so pumping
    // events lets the deferred paint run.
    clock.Advance(60);
    EXPECT_TRUE(PumpUntil([&] { return tool->draws == 2; })) << "the deferred paint draws";
    EXPECT_FALSE(canvas.DeferredPaintPending());
}

TEST_F(ImagingPaneTest, NothingIsPaintedBeforeTheFirstHint)
{
    // A resize before any hint leaves the canvas suspended, with no renderer and no tool draws.
    canvas.MoveWindow(0, 0, 500, 400);
    QApplication::processEvents();
    EXPECT_TRUE(canvas.IsSuspended());
    EXPECT_FALSE(canvas.GetRenderer());
    EXPECT_EQ(tool->draws, 0);

    // Without a renderer there is no plot for the tools.
    RECT rect{1, 2, 3, 4};
    // The synchronous query fails while there is no renderer and zeroes the rectangle, so stale
    // values from the caller do not pass as a plot rectangle.
    EXPECT_EQ(canvas.SendMessage(g_msgToolGetPlotRect, 0, reinterpret_cast<LPARAM>(&rect)), FALSE);
    EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);

    // A hint with its last argument false: the renderer appears only after events are pumped, as
    // the wait below shows.
    CUpdateHint hint(kHintPatternTree, &doc, nullptr, false);
    canvas.OnDocumentUpdate(&hint);
    EXPECT_FALSE(canvas.IsSuspended());
    ASSERT_TRUE(PumpUntil([&] { return canvas.GetRenderer() != nullptr; }));
    // The async query answers once a renderer exists. Its left and bottom match the renderer's
    // plot rectangle, and in a 640-pixel canvas it is wider than 300.
    EXPECT_EQ(canvas.SendMessage(g_msgToolGetPlotRectAsync, 0, reinterpret_cast<LPARAM>(&rect)), TRUE);
    const RECT& plot = canvas.GetRenderer()->GetPlotRect().m_rect;
    EXPECT_EQ(rect.left, plot.left);
    EXPECT_EQ(rect.bottom, plot.bottom);
    EXPECT_GT(rect.right - rect.left, 300);

    // Once announced, a resize redraws every layer at once.
    clock.Advance(200);
    const int draws = tool->draws;
    canvas.MoveWindow(0, 0, 520, 400);
    EXPECT_EQ(tool->draws, draws + 1);
}

TEST_F(ImagingPaneTest, AResizeDuringADragHasTheWindowUpdateItsPlotAreaFirst)
{
    // The plot-area window is registered with the document so the canvas can reach it; its updates
    // count how often a resize asks it to refresh.
    PlotAreaWindow window;
    doc.SetDiffractWnd(&window);
    Hint(kHintPatternTree);
    canvas.MoveWindow(0, 0, 600, 450);
    EXPECT_EQ(window.updates, 0);
    // The global drag flag is set only around this one resize and cleared before the check, so no
    // later test sees it set.
    g_bPlotDragging = true;
    canvas.MoveWindow(0, 0, 620, 450);
    g_bPlotDragging = false;
    EXPECT_EQ(window.updates, 1);
    doc.SetDiffractWnd(nullptr);
}

TEST_F(ImagingPaneTest, BusMessagesInvalidateTheirLayers)
{
    Hint(kHintPatternTree);
    clock.Advance(200);
    // A cursor's request redraws the plot body too (its readout sits in the legend).
    auto cursor = std::make_shared<CCursor>();
    // A cursor's request costs a tool draw as well. Its effect on the plot body is not checked
    // here; the mark below tests the other tool's request.
    canvas.SendMessage(g_msgToolUpdateRequest, 0, reinterpret_cast<LPARAM>(cursor.get()));
    EXPECT_EQ(tool->draws, 2);
    // The mark is planted after the cursor's redraw, so only the counting tool's request could
    // remove it.
    canvas.PlotBuffer().m_pBitmap->SetPixel(3, 3, Gdiplus::Color(0xFF123456u));
    clock.Advance(200);
    canvas.SendMessage(g_msgToolUpdateRequest, 0, reinterpret_cast<LPARAM>(tool.get()));
    EXPECT_EQ(tool->draws, 3);
    Gdiplus::Color c;
    canvas.PlotBuffer().m_pBitmap->GetPixel(3, 3, &c);
    EXPECT_EQ(c.GetValue(), 0xFF123456u) << "another tool's request leaves the plot body";

    // lParam 2 leaves the plot buffer's clear pending; 6 leaves none of the three buffers pending.
    canvas.SendMessage(g_msgExitSizeMove, 0, 2);
    EXPECT_TRUE(canvas.PlotBuffer().m_bClearPending) << "lParam 2 is ignored";
    canvas.SendMessage(g_msgExitSizeMove, 0, 6);
    EXPECT_FALSE(canvas.PlotBuffer().m_bClearPending);
    EXPECT_FALSE(canvas.ToolsBuffer().m_bClearPending);
    EXPECT_FALSE(canvas.TopBuffer().m_bClearPending);
}

TEST_F(ImagingPaneTest, PrintingFitsTheOnScreenAspectIntoThePage)
{
    // An 800 x 600 canvas has a 4:3 aspect, which each page case below must keep.
    canvas.MoveWindow(0, 0, 800, 600);
    CDC printer;
    // Marks the CDC as printing without attaching any real device.
    printer.m_bPrinting = TRUE;
    const struct {
        RECT page;
        float x, y, w, h;
    } cases[] = {{{0, 0, 4800, 6800}, 0, 1600, 4800, 3600},
                 {{0, 0, 4800, 2000}, 1066.6667f, 0, 2666.6667f, 2000},
                 {{100, 200, 4900, 7000}, 100, 1800, 4800, 3600}};
    for (const auto& c : cases) {
        CImagingPane::PrintPage page;
        page.drawRect = c.page;
        canvas.BeginPrintState(&printer, page);
        LXGraphics::CSyncRect plot;
        canvas.GetPlotRect(plot);
        EXPECT_NEAR(plot.m_float.X, c.x, 0.01) << c.page.bottom;
        EXPECT_NEAR(plot.m_float.Y, c.y, 0.01);
        EXPECT_NEAR(plot.m_float.Width, c.w, 0.01);
        EXPECT_NEAR(plot.m_float.Height, c.h, 0.01);
        if (c.page.bottom == 6800) {
            // The draw DPI is expected to be 576, and a renderer built for this plot then has a
            // tick length of 36.
            EXPECT_EQ(g_drawDpi, 576);
            EXPECT_EQ(g_textScale, 1.0f) << "only a preview scales lines";
            CGraphRenderer renderer(doc.GetPatterns(), *doc.GetSettings(), plot, true);
            EXPECT_EQ(renderer.GetTickLength(), 36.0f);
        }
        canvas.EndPrintState();
    }

    {
        // A 600-DPI page drawn at 576 DPI: text follows the draw DPI, as lines and margins do.
        QImage sheet(8, 8, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&sheet);
        // The sheet is only 8 x 8, but the DC reports a 4800 x 6800 page at 600 DPI, which is all
        // the print state reads here. The text scale becomes 576 / 600 = 0.96.
        HDC hdc = qlw::CreatePainterDC(&painter, RECT{0, 0, 4800, 6800}, 600);
        CDC page600;
        page600.Attach(hdc);
        page600.m_bPrinting = TRUE;
        CImagingPane::PrintPage page;
        page.drawRect = RECT{0, 0, 4800, 6800};
        canvas.BeginPrintState(&page600, page);
        EXPECT_EQ(g_drawDpi, 576);
        EXPECT_FLOAT_EQ(g_textScale, 576.0f / 600.0f);
        canvas.EndPrintState();
        page600.Detach();
        qlw::DeletePainterDC(hdc);
    }

    CImagingPane::PrintPage preview;
    preview.drawRect = RECT{0, 0, 4800, 6800};
    preview.preview = true;
    canvas.BeginPrintState(&printer, preview);
    // A preview of the same page sets the text scale to 6 instead of 1.
    EXPECT_EQ(g_textScale, 6.0f);
    canvas.EndPrintState();

    // A window without size takes the page as it is.
    canvas.MoveWindow(0, 0, 0, 0);
    CImagingPane::PrintPage page;
    page.drawRect = RECT{0, 0, 4800, 6800};
    canvas.BeginPrintState(&printer, page);
    LXGraphics::CSyncRect plot;
    canvas.GetPlotRect(plot);
    EXPECT_EQ(plot.m_float.Width, 4800);
    EXPECT_EQ(plot.m_float.Height, 6800);
    canvas.EndPrintState();
}

TEST_F(ImagingPaneTest, PrintsOnThePrintersPainterWithoutToolsOrOverview)
{
    canvas.MoveWindow(0, 0, 800, 600);
    Hint(kHintPatternTree);
    const int draws = tool->draws;
    const CGraphRenderer* onScreen = canvas.GetRenderer().get();
    // The overview box is switched on so the printout can show that it is left out.
    canvas.SetScrollerShown(true);

    const std::string pdf = Scratch("rutile-print.pdf");
    std::filesystem::remove(pdf);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(600);
        // Full-page mode places the page rectangle on the whole sheet; fullRectPixels(600) gives
        // that sheet in 600-DPI pixels.
        printer.setFullPage(true);
        printer.setColorMode(QPrinter::Color);
        QPainter painter(&printer);
        const QRect page = printer.pageLayout().fullRectPixels(600);
        EXPECT_FALSE(PrintOn(painter, page.size(), 600)) << "the DC is handed back as it came";
        painter.end();
    }
    // The print neither draws tools nor replaces the screen renderer, and it returns the draw DPI
    // to the screen value.
    EXPECT_EQ(tool->draws, draws) << "no tools on paper";
    EXPECT_EQ(canvas.GetRenderer().get(), onScreen) << "printing leaves the screen's geometry";
    EXPECT_EQ(g_drawDpi, g_screenDpi);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // A PDF over 2000 bytes is taken as a sign that the plot was drawn into it.
    EXPECT_GT(std::filesystem::file_size(pdf), 2000u);
}

TEST_F(ImagingPaneTest, ExportsBitmapsAtScaleOnAClearOrWhiteBackground)
{
    Hint(kHintPatternTree);
    const int draws = tool->draws;
    for (const bool transparent : {true, false}) {
        CImagingPane::RenderRequest request;
        request.kind = CImagingPane::kRenderBitmap;
        // At scale 2 the 640 x 480 canvas becomes 1280 x 960.
        request.scale = 2;
        request.transparent = transparent;
        std::unique_ptr<Gdiplus::Image> image(canvas.RenderToBuffer(request));
        ASSERT_TRUE(image);
        auto* bitmap = dynamic_cast<Gdiplus::Bitmap*>(image.get());
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), 1280u);
        EXPECT_EQ(bitmap->GetHeight(), 960u);
        Gdiplus::Color corner;
        bitmap->GetPixel(1, 1, &corner);
        // The corner is white either way; only its alpha differs, 0 when transparent and 255
        // otherwise.
        EXPECT_EQ(corner.GetValue(), transparent ? 0x00FFFFFFu : 0xFFFFFFFFu);
        // Curves and text are there: a good share of the plot is not background.
        int inked = 0;
        const QImage& q = bitmap->Q();
        for (int y = 0; y < 960; y += 4)
            for (int x = 0; x < 1280; x += 4)
                if (qAlpha(q.pixel(x, y)) == 255 && (q.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++inked;
        EXPECT_GT(inked, 200);
        if (!transparent) q.save(QString::fromStdString(Scratch("rutile-export.png")));
    }
    EXPECT_EQ(tool->draws, draws) << "exports carry no tools";

    CImagingPane::RenderRequest request;
    // A kind of 3 gives no image at all.
    request.kind = 3;
    EXPECT_EQ(canvas.RenderToBuffer(request), nullptr);

    // The loupe's renderer sees the canvas as it is.
    const std::shared_ptr<CGraphRenderer> loupe = canvas.CreateRenderer();
    ASSERT_TRUE(loupe);
    EXPECT_EQ(loupe->GetWholeRect().m_float.Width, 640);
    EXPECT_EQ(loupe->GetWholeRect().m_float.Height, 480);
}

TEST_F(ImagingPaneTest, ExportsMetafilesAsSvg)
{
    Hint(kHintPatternTree);
    CImagingPane::RenderRequest request;
    request.kind = CImagingPane::kRenderMetafile;
    std::unique_ptr<Gdiplus::Image> image(canvas.RenderToBuffer(request));
    ASSERT_TRUE(image);
    auto* metafile = dynamic_cast<Gdiplus::Metafile*>(image.get());
    ASSERT_TRUE(metafile);
    // The frame is in canvas pixels, from (0,0) to 640 x 480, with no scale applied.
    EXPECT_EQ(metafile->Frame(), QRectF(0, 0, 640, 480));
    const QByteArray svg = metafile->SvgBytes();
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("<path") || svg.contains("<polyline")) << "vector drawing, not a picture";
    EXPECT_TRUE(metafile->SaveSvg(QString::fromStdString(Scratch("rutile-export.svg"))));
}

// A figure draws no cursor line, so its legend carries no cursor readouts either: copied,
// exported and printed, it is the same with the cursor on as with it off.
TEST_F(ImagingPaneTest, FiguresCarryNoReadoutsOfTheCursorTheyDoNotDraw)
{
    CDiffractionSettings& s = *doc.GetSettings();
    // The legend is switched on, so cursor readouts in it would show up in any of the three
    // figures.
    s.m_showLegend = 1;
    CCursor* cursor = s.GetCursor(true);
    cursor->m_rec.visible = 0;
    cursor->m_rec.x = -40;  // off the plot's middle, on a flank of the rutile 110 peak
    Hint(kHintPatternTree);
    // Returns the raw pixel bytes, so two renders are compared byte for byte; a failed render
    // returns an empty array, which the assert catches.
    const auto bitmap = [&] {
        CImagingPane::RenderRequest request;
        request.kind = CImagingPane::kRenderBitmap;
        request.scale = 1;
        std::unique_ptr<Gdiplus::Image> image(canvas.RenderToBuffer(request));
        auto* b = dynamic_cast<Gdiplus::Bitmap*>(image.get());
        return b ? QByteArray(reinterpret_cast<const char*>(b->Q().constBits()), b->Q().sizeInBytes()) : QByteArray();
    };
    const auto metafile = [&] {
        CImagingPane::RenderRequest request;
        request.kind = CImagingPane::kRenderMetafile;
        std::unique_ptr<Gdiplus::Image> image(canvas.RenderToBuffer(request));
        auto* m = dynamic_cast<Gdiplus::Metafile*>(image.get());
        return m ? m->SvgBytes() : QByteArray();
    };
    const auto print = [&] {
        // The page is filled white first, so both prints start from identical bytes.
        QImage page(1200, 900, QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        PrintOn(painter, page.size(), 192);
        painter.end();
        return QByteArray(reinterpret_cast<const char*>(page.constBits()), page.sizeInBytes());
    };
    const struct {
        const char* figure;
        std::function<QByteArray()> make;
    } figures[] = {{"bitmap", bitmap}, {"metafile", metafile}, {"print", print}};
    for (const auto& f : figures) {
        // Each figure is made with the cursor off, then on; the two must be identical.
        cursor->m_on = 0;
        const QByteArray off = f.make();
        ASSERT_FALSE(off.isEmpty()) << f.figure;
        cursor->m_on = 1;
        EXPECT_TRUE(f.make() == off) << f.figure;
    }
}

TEST_F(ImagingPaneTest, AnExportTooLargeToMakeIsReportedNotReturned)
{
    // At scale 8 a 3840 x 2160 canvas would need a 30720 x 17280 bitmap.
    canvas.MoveWindow(0, 0, 3840, 2160);
    Hint(kHintPatternTree);
    CImagingPane::RenderRequest request;
    request.kind = CImagingPane::kRenderBitmap;
    request.scale = 8;
    try {
        std::unique_ptr<Gdiplus::Image> image(canvas.RenderToBuffer(request));
        ADD_FAILURE() << "an image of 30720 x 17280 came back";
    } catch (const CLXXCopyGrfxNoBitmap& e) {
        EXPECT_EQ(e.GetSeverity(), 2u);
    }
}

TEST_F(ImagingPaneTest, SelectingAReflexionCentresOnItsPosition)
{
    // NaCl 200 at 1.5406 Å lies at 31.70° 2θ.
    CDiffractionSettings& s = *doc.GetSettings();
    // With d = 5.6402 / 2 = 2.8201, sin θ = 1.5406 / 5.6402 ≈ 0.2731, so θ ≈ 15.85° and 2θ ≈
    // 31.70°.
    s.m_lambda = 1.5406;
    s.m_axisType = LXTypes::kAxis2Theta;
    // The range 20..60 is centred on 40, so the centre moving to 31.70 can only come from the
    // selection hint.
    doc.SetPlotRange(20, 60, s.m_visibleYMin, s.m_visibleYMax, false);
    CQLReflexion reflexion;
    reflexion.h = 2;
    reflexion.d = 5.6402 / 2;
    reflexion.x = 31.70;
    CUHReflexionSelected hint(&doc, nullptr, &reflexion);
    canvas.OnDocumentUpdate(&hint);
    EXPECT_NEAR((s.m_visibleXMin + s.m_visibleXMax) / 2, 31.70, 0.01);
    CCursor* cursor = s.GetCursor(false);
    ASSERT_TRUE(cursor);
    // The cursor takes the position as a data x, moving there when it is next drawn.
    EXPECT_TRUE(cursor->IsActive());
    EXPECT_EQ(cursor->m_xSet, 1);
    EXPECT_NEAR(cursor->m_x, 31.70, 0.01);
}

TEST_F(ImagingPaneTest, TheOverviewStripLeavesTheOnScreenGeometry)
{
    canvas.SetScrollerShown(true);
    CDiffractionSettings& s = *doc.GetSettings();
    // A range of 30..50 spans 20 units, so the X scale below is the plot width divided by 20.
    doc.SetPlotRange(30, 50, s.m_visibleYMin, s.m_visibleYMax, false);
    Hint(kHintPatternTree);
    canvas.Shown()->Q().copy(0, 0, 640, 480).save(QString::fromStdString(Scratch("rutile-screen.png")));
    // Placed at the plot's top left, 10 pixels in, 85 high (the hit margin adds 5 each side).
    const CGraphRenderer& r = *canvas.GetRenderer();
    const auto& box = canvas.Scroller().GetBoxRect().m_float;
    // The box starts 10 pixels inside the plot's left edge, less the 5-pixel hit margin. Its
    // height is 85 plus that margin on both sides.
    EXPECT_NEAR(box.X, r.GetPlotRect().m_float.X + 10 - 5, 0.01);
    EXPECT_NEAR(box.Height, 85 + 10, 0.01);
    EXPECT_DOUBLE_EQ(r.GetXMin(), 30);
    EXPECT_DOUBLE_EQ(r.GetXMax(), 50);
    const auto& plot = r.GetPlotRect().m_float;
    EXPECT_NEAR(r.GetXPixelsPerUnit(), plot.Width / 20.0, 1e-9);
    // The centre pixel of the plot maps back to the middle of each range: 40 on X. The Y tolerance
    // scales with the range maximum.
    const auto data = r.PixelToData(Gdiplus::PointF(plot.X + plot.Width / 2, plot.Y + plot.Height / 2));
    EXPECT_NEAR(data.first, 40, 1e-6);
    EXPECT_NEAR(data.second, (s.m_visibleYMin + s.m_visibleYMax) / 2, 1e-6 * s.m_visibleYMax);
}

TEST_F(ImagingPaneTest, APeakTipNeverKeepsAReplacedRenderer)
{
    auto tip = std::make_shared<CFloatingPeakTip>();
    canvas.SetPeakTip(tip);
    Hint(kHintPatternTree);
    // A weak pointer, so the test can see when the canvas lets go of this renderer without keeping
    // it alive itself.
    std::weak_ptr<CGraphRenderer> first = canvas.GetRenderer();
    tip->SetRenderer(first, *doc.GetSettings());
    tip->SetPeak(27.4f, doc.GetPatterns().front());
    // Confirms the tip works with the first renderer before it is replaced.
    EXPECT_TRUE(tip->FindAndPlace()) << "rutile 110 lies at 27.4°";

    clock.Advance(200);
    // Past the throttle, the second hint paints with a new renderer. The first one expires, so no
    // shared owner of it is left, and the tip then fails to find a peak.
    Hint(kHintPatternTree);
    EXPECT_TRUE(first.expired()) << "the next paint's renderer replaces it";
    EXPECT_FALSE(tip->FindAndPlace()) << "and the tip finds none rather than a deleted one";
}
}  // namespace
