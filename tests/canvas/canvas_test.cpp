// Frame pacing, input mapping and the error dialog.
#include "errordialog.h"
#include "glcanvas.h"

#include "canvastestenv.h"
#include "libs/platform/gevent.h"
#include "libs/platform/ginput.h"
#include "util/platformutil.h"

#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTouchDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace canvastest;

namespace {

// Stands in for real time once testClock() is passed to setClockSource(). It moves when a test
// assigns it, so the pacing checks do not depend on how fast the machine runs.
double s_clock = 0;
double testClock() { return s_clock; }

// Flattens the mouse, touch and key events into one comparable form. Equality leaves out touchType
// and the touch list, so tests that care about those must check them separately.
struct InputRecord {
    InputRecord(int t = 0, int x_ = 0, int y_ = 0, int v = 0, int e = 0) : type(t), x(x_), y(y_), value(v), extra(e) {}
    int type;
    int x, y, value, extra;  // button / wheel; or id, pressure; or key codes
    int touchType = -1;
    std::vector<ginput_Touch> all;
    bool operator==(const InputRecord& o) const
    {
        return type == o.type && x == o.x && y == o.y && value == o.value && extra == o.extra;
    }
};

// Lets a failed comparison print the field values instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const InputRecord& r)
{
    return os << "{" << r.type << ", " << r.x << ", " << r.y << ", " << r.value << ", " << r.extra << "}";
}

// Copies what the tests need while the callback runs, so a record does not depend on the event
// pointer afterwards. The address in udata must be the vector registered in SetUp().
void recordInput(int type, void* event, void* udata)
{
    auto* records = static_cast<std::vector<InputRecord>*>(udata);
    InputRecord r{type, 0, 0, 0, 0};
    // This relies on the order of the event codes. Hover has no branch of its own, so its code
    // must lie between down and up to be recorded.
    if (type >= GINPUT_MOUSE_DOWN_EVENT && type <= GINPUT_MOUSE_UP_EVENT) {
        auto* m = static_cast<ginput_MouseEvent*>(event);
        r = {type, m->x, m->y, m->button, 0};
    } else if (type == GINPUT_MOUSE_WHEEL_EVENT) {
        auto* m = static_cast<ginput_MouseEvent*>(event);
        r = {type, m->x, m->y, m->button, m->wheel};
    } else if (type >= GINPUT_TOUCH_BEGIN_EVENT && type <= GINPUT_TOUCH_CANCEL_EVENT) {
        auto* t = static_cast<ginput_TouchEvent*>(event);
        r = {type, t->touch.x, t->touch.y, t->touch.id, t->touch.pressure};
        r.touchType = t->touch.touchType;
        // The whole array is copied, not the pointer, because the tests read the list after
        // dispatch has ended.
        r.all.assign(t->allTouches, t->allTouches + t->allTouchesCount);
    } else if (type == GINPUT_KEY_DOWN_EVENT || type == GINPUT_KEY_UP_EVENT) {
        auto* k = static_cast<ginput_KeyEvent*>(event);
        r = {type, 0, 0, k->keyCode, k->realCode};
    } else {
        return;
    }
    records->push_back(r);
}

// Gives each test its own window and an empty record list. Tests send Qt events to the canvas,
// then call take() to dispatch the queue and collect what the callback saw.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.reset(new CanvasWindow(freePort()));
        // With either conversion on, one action could show up as both mouse and touch input, and
        // the exact lists expected below would not match.
        ginput_setMouseToTouchEnabled(0);
        ginput_setTouchToMouseEnabled(0);
        // Events queued before this point are dispatched while nothing is listening, so they
        // cannot appear in the first take().
        gevent_Tick();
        ginput_addCallback(recordInput, &records_);
    }
    void TearDown() override
    {
        // Must use the same function and pointer as the registration, and must happen while
        // records_ still exists, or later input would be written to a dead vector. The clock is
        // restored as well, since the source outlives the fixture.
        ginput_removeCallback(recordInput, &records_);
        setClockSource(nullptr);
        window_.reset();
    }
    GLCanvas* canvas() const { return window_->canvas(); }
    std::vector<InputRecord> take()
    {
        // Input reaches the callback during the tick, so the tick comes before the swap. The swap
        // leaves records_ empty, and the next call returns new events only.
        gevent_Tick();
        std::vector<InputRecord> out;
        out.swap(records_);
        return out;
    }
    // Calls the timer handler by hand at the chosen time and returns how far pollSteps() advanced,
    // which the tests read as the number of frames.
    int64_t framesAt(double t)
    {
        s_clock = t;
        const int64_t before = canvas()->pollSteps();
        canvas()->onTimer();
        return canvas()->pollSteps() - before;
    }

    std::unique_ptr<CanvasWindow> window_;
    std::vector<InputRecord> records_;
};

}  // namespace

TEST_F(CanvasTest, AtMostOneFramePerPeriodAndLatePeriodsSkipped)
{
    // The time is set before setFps() because pacing starts from the moment the rate is set; the
    // first frame is due just after 100 + period.
    s_clock = 100;
    setClockSource(testClock);
    canvas()->setFps(60);
    const double period = static_cast<float>(1.0 / 60);

    EXPECT_EQ(framesAt(100 + period * 0.5), 0);
    EXPECT_EQ(framesAt(100 + period), 0);  // due only once the period has passed
    EXPECT_EQ(framesAt(100 + period * 1.01), 1);
    EXPECT_EQ(framesAt(100 + period * 1.5), 0);
    // The frame at 1.01 periods came slightly late, but the next is still due at 2 periods: due
    // times stay on a fixed grid and do not drift with each delay.
    EXPECT_EQ(framesAt(100 + period * 2.01), 1);

    // The clock jumps a second ahead: exactly one frame, and the next one is
    // due within one period of the jump, on the old grid.
    const double jump = 100 + 1.0 + period * 0.5;
    // One second holds 60 periods, so the jump lands at 60.5 on the grid. The next grid point, 61,
    // is half a period later, which is why 0.45 is too early and 0.55 is due.
    EXPECT_EQ(framesAt(jump), 1);
    EXPECT_EQ(framesAt(jump), 0);
    EXPECT_EQ(framesAt(jump + period * 0.45), 0);
    EXPECT_EQ(framesAt(jump + period * 0.55), 1);

    // A new rate restarts pacing from the present.
    const double t = jump + period * 0.6;
    // Without moving the clock first, the new rate would start from the time of the last frame and
    // not from t.
    s_clock = t;
    canvas()->setFps(30);
    EXPECT_EQ(framesAt(t + 1.0 / 30 * 0.99), 0);
    EXPECT_EQ(framesAt(t + 1.0 / 30 * 1.01), 1);

    // An hour late at the highest rate costs one frame, not a burst.
    canvas()->setFps(10000);
    // About 3600 * 10000 = 36 million periods have passed, and all but one are skipped.
    EXPECT_EQ(framesAt(t + 3600), 1);
    EXPECT_EQ(framesAt(t + 3600), 0);

    // Unlimited: a frame at every tick of the timer.
    canvas()->setFps(0);
    // With rate 0 there is no due time: a second call at the same clock value still gives a frame.
    EXPECT_EQ(framesAt(t + 3600), 1);
    EXPECT_EQ(framesAt(t + 3600), 1);
}

TEST_F(CanvasTest, MouseButtonsMovesAndHoverInHardwarePixels)
{
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mousePress(canvas(), Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    // Both buttons are held, so this one move yields two records, one per button. The position is
    // rounded to the nearest pixel: 30.4 becomes 30 and 40.6 becomes 41.
    QMouseEvent move(QEvent::MouseMove, QPointF(30.4, 40.6), Qt::NoButton, Qt::LeftButton | Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas(), &move);
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 41));
    QTest::mouseRelease(canvas(), Qt::RightButton, Qt::NoModifier, QPoint(30, 41));
    // With no button held the move is reported once, as a hover with button 0.
    QMouseEvent hover(QEvent::MouseMove, QPointF(5, 6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &hover);

    const std::vector<InputRecord> expected = {
        {GINPUT_MOUSE_DOWN_EVENT, 10, 20, 1, 0}, {GINPUT_MOUSE_DOWN_EVENT, 10, 20, 2, 0},
        {GINPUT_MOUSE_MOVE_EVENT, 30, 41, 1, 0}, {GINPUT_MOUSE_MOVE_EVENT, 30, 41, 2, 0},
        {GINPUT_MOUSE_UP_EVENT, 30, 41, 1, 0},   {GINPUT_MOUSE_UP_EVENT, 30, 41, 2, 0},
        {GINPUT_MOUSE_HOVER_EVENT, 5, 6, 0, 0},
    };
    EXPECT_EQ(take(), expected);

    // At a canvas scale of 2 (zoom 50 %) a widget pixel is two device pixels.
    canvas()->setScale(2);
    QTest::mousePress(canvas(), Qt::MiddleButton, Qt::NoModifier, QPoint(7, 9));
    // The wheel position is cut to whole pixels before scaling, unlike a move: 5.7 becomes 5 and
    // then 10, where rounding would give 12. The button comes from the buttons held, and the delta
    // of -120 is not scaled.
    QWheelEvent wheel(QPointF(5.7, 9.2), QPointF(5.7, 9.2), QPoint(), QPoint(0, -120), Qt::MiddleButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas(), &wheel);
    QTest::mouseRelease(canvas(), Qt::MiddleButton, Qt::NoModifier, QPoint(7, 9));
    const std::vector<InputRecord> scaled = {
        {GINPUT_MOUSE_DOWN_EVENT, 14, 18, 4, 0},
        {GINPUT_MOUSE_WHEEL_EVENT, 10, 18, 4, -120},
        {GINPUT_MOUSE_UP_EVENT, 14, 18, 4, 0},
    };
    EXPECT_EQ(take(), scaled);
}

TEST_F(CanvasTest, KeysWithoutAutoRepeat)
{
    QTest::keyPress(canvas(), Qt::Key_A);
    // The last argument marks the event as auto-repeat. Repeated releases must be dropped along
    // with repeated presses, or a held key would appear to be let go.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(canvas(), &repeat);
    QApplication::sendEvent(canvas(), &repeat);
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(canvas(), &repeatUp);
    QTest::keyRelease(canvas(), Qt::Key_A);
    QTest::keyPress(canvas(), Qt::Key_F5);
    // F5 has no code of its own in the portable set and is reported with keyCode 0, so the Qt code
    // in the last field is what identifies it.
    const std::vector<InputRecord> expected = {
        {GINPUT_KEY_DOWN_EVENT, 0, 0, 65, Qt::Key_A},
        {GINPUT_KEY_UP_EVENT, 0, 0, 65, Qt::Key_A},
        {GINPUT_KEY_DOWN_EVENT, 0, 0, 0, Qt::Key_F5},
    };
    EXPECT_EQ(take(), expected);
}

TEST_F(CanvasTest, TabletIsOneTouchOfTypeTablet)
{
    const QEvent::Type types[] = {QEvent::TabletPress, QEvent::TabletMove, QEvent::TabletRelease};
    for (QEvent::Type type : types) {
        // Pressure runs from 0 to 1 in Qt and is passed on times 10000, so 0.5 becomes 5000. The
        // position is rounded: (12.3, 34.6) becomes (12, 35).
        QTabletEvent tablet(type, QPointF(12.3, 34.6), QPointF(12.3, 34.6), QTabletEvent::Stylus,
                            QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, 1, Qt::LeftButton,
                            Qt::LeftButton);
        QApplication::sendEvent(canvas(), &tablet);
        // Qt can turn an unaccepted tablet event into a mouse event, which would report the same
        // pen stroke twice.
        EXPECT_TRUE(tablet.isAccepted());
    }
    const std::vector<InputRecord> got = take();
    ASSERT_EQ(got.size(), 3u);
    const int codes[] = {GINPUT_TOUCH_BEGIN_EVENT, GINPUT_TOUCH_MOVE_EVENT, GINPUT_TOUCH_END_EVENT};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i], (InputRecord{codes[i], 12, 35, 0, 5000}));
        EXPECT_EQ(got[i].touchType, GINPUT_TOUCH_TABLET);
        ASSERT_EQ(got[i].all.size(), 1u);
        EXPECT_EQ(got[i].all[0].pressure, 5000);
        EXPECT_EQ(got[i].all[0].touchType, GINPUT_TOUCH_TABLET);
    }
}

TEST_F(CanvasTest, TouchPointsCarryTheWholeListAndStationaryOnesAreSkipped)
{
    QTouchDevice* device = QTest::createTouchDevice();
    // The temporary sends its points when it is destroyed at the end of the statement, so each of
    // these lines is a single touch event holding all three points.
    QTest::touchEvent(canvas(), device).press(0, QPoint(10, 10), canvas()).press(1, QPoint(20, 20), canvas()).press(2, QPoint(30, 30), canvas());
    QTest::touchEvent(canvas(), device).move(0, QPoint(11, 12), canvas()).stationary(1).move(2, QPoint(33, 34), canvas());
    QTest::touchEvent(canvas(), device).release(0, QPoint(11, 12), canvas()).release(1, QPoint(20, 20), canvas()).release(2, QPoint(33, 34), canvas());

    const std::vector<InputRecord> got = take();
    std::vector<int> codes;
    for (const InputRecord& r : got)
        codes.push_back(r.type);
    const std::vector<int> expected = {
        GINPUT_TOUCH_BEGIN_EVENT, GINPUT_TOUCH_BEGIN_EVENT, GINPUT_TOUCH_BEGIN_EVENT,
        GINPUT_TOUCH_MOVE_EVENT,  GINPUT_TOUCH_MOVE_EVENT,  GINPUT_TOUCH_END_EVENT,
        GINPUT_TOUCH_END_EVENT,   GINPUT_TOUCH_END_EVENT,
    };
    // Three begins, two moves and three ends: the stationary point produces no move of its own.
    // This is an ASSERT because the code below indexes into the list at 3 and 4.
    ASSERT_EQ(codes, expected);
    // The update: points 0 and 2, each with all three entries of the event.
    const InputRecord& m0 = got[3];
    const InputRecord& m2 = got[4];
    EXPECT_EQ(m0.x, 11);
    EXPECT_EQ(m0.y, 12);
    EXPECT_EQ(m0.value, 0);
    EXPECT_EQ(m2.x, 33);
    EXPECT_EQ(m2.value, 2);
    for (const InputRecord* r : {&m0, &m2}) {
        ASSERT_EQ(r->all.size(), 3u);
        EXPECT_EQ(r->all[0].x, 11);
        // The unmoved point 1 is still in the list, so a receiver of either move sees every finger
        // on the screen.
        EXPECT_EQ(r->all[1].id, 1);
        EXPECT_EQ(r->all[2].y, 34);
        EXPECT_EQ(r->touchType, 0);
    }
}

TEST(ErrorDialogTest, OlderErrorsGreyNewestBlackClearAndClose)
{
    ErrorDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Error Dialog"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.textEdit()->isReadOnly());
    EXPECT_FALSE(dialog.textEdit()->acceptRichText());
    EXPECT_EQ(dialog.textEdit()->objectName(), QStringLiteral("textEdit"));
    EXPECT_EQ(dialog.textEdit()->font().pointSize(), 8);

    dialog.appendText(QStringLiteral("first error"));
    dialog.appendText(QStringLiteral("<b>second</b>\tline"));
    QTextDocument* doc = dialog.textEdit()->document();
    // Later checks walk to the second block, so the test stops here if it is missing.
    ASSERT_EQ(doc->blockCount(), 2);
    const QTextBlock first = doc->firstBlock();
    const QTextBlock second = first.next();
    EXPECT_EQ(first.text(), QStringLiteral("first error"));
    // Text that looks like markup is shown as it is.
    EXPECT_EQ(second.text(), QStringLiteral("<b>second</b>\tline"));
    // The colour is read from the text itself: the first error was recoloured when the second was
    // appended.
    EXPECT_EQ(first.begin().fragment().charFormat().foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(second.begin().fragment().charFormat().foreground().color(), QColor(Qt::black));

    dialog.show();
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // Closing hides the dialog and keeps its text.
    EXPECT_EQ(doc->blockCount(), 2);
    dialog.clearButton()->click();
    EXPECT_TRUE(dialog.textEdit()->toPlainText().isEmpty());
    dialog.appendText(QStringLiteral("after clear"));
    // The exact match also rules out an empty first line left behind by clearing.
    EXPECT_EQ(dialog.textEdit()->toPlainText(), QStringLiteral("after clear"));
}

namespace {
// The overlay callback receives just the parameters and no user pointer, so its records have to
// live at namespace scope. The test clears them before use.
std::vector<InfoOverlayParams> s_overlays;
void recordOverlay(const InfoOverlayParams& p) { s_overlays.push_back(p); }
}  // namespace

TEST_F(CanvasTest, OverlayIsDrawnWithTheCanvasFiguresWhileIdle)
{
    s_overlays.clear();
    GLCanvas::setInfoOverlay(recordOverlay);
    canvas()->setHardwareDimensions(640, 960);
    canvas()->setScale(0.5f);  // zoom 200 %
    canvas()->setCanvasColor(0.25f, 0.5f, 0.75f);
    canvas()->setInfoColor(1, 0, 0);
    canvas()->update();
    // update() merely schedules a repaint, so events have to be processed until the callback has
    // run.
    const bool drawn = pumpUntil([] { return !s_overlays.empty(); });
    // The hook is static and would stay set for later tests. It is removed before the ASSERT,
    // which leaves the function on failure.
    GLCanvas::setInfoOverlay(nullptr);
    ASSERT_TRUE(drawn);
    const InfoOverlayParams& p = s_overlays.back();
    EXPECT_EQ(p.hardwareWidth, 640);
    EXPECT_EQ(p.hardwareHeight, 960);
    // Zoom is the inverse of the scale, 100 / 0.5 = 200 percent, while the logical width is the
    // product, 640 * 0.5 = 320.
    EXPECT_EQ(p.zoomPercent, 200);
    EXPECT_FALSE(p.running);
    EXPECT_EQ(p.logicalWidth, 320);
    EXPECT_EQ(p.canvasColor[2], 0.75f);
    EXPECT_EQ(p.infoColor[0], 1.0f);
}
