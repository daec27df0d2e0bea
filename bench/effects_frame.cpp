// What one frame of the effects costs, layer by layer, and the lens on its two possible back ends:
// on the CPU over the stage's picture (what the stage does) or as a fragment shader in OpenGL
// (what a QOpenGLWidget would do; here Mesa's llvmpipe draws it, so run it under Xvfb). Times are
// wall and process CPU milliseconds per frame (llvmpipe works on threads of its own).
// Usage: effects_frame [frames]   (QT_QPA_PLATFORM=offscreen leaves the OpenGL rows out)
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"
#include "VuzavoVuzeraz/Effects/Views/PerspectiveWarp.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "bench/effects_bench.h"

#include <QApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>
#include <QTransform>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

using namespace vuzavo;
using vuzavo::bench::settle;

namespace {

// CLOCK_PROCESS_CPUTIME_ID adds up the time of all the process's threads, so llvmpipe's workers
// are counted and a row's CPU figure can exceed its wall figure.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Prints the mean of frames timed calls. The call with 0 is left out of the timing; the timed ones
// get 1 to frames, which callers use to move their animation on. frames divides both sums, so it
// must be at least 1.
void row(const char* name, int frames, const std::function<void(int)>& frame) {
    frame(0); // warm caches
    auto wall0 = std::chrono::steady_clock::now();
    double cpu0 = cpuSeconds();
    for (int i = 1; i <= frames; ++i) frame(i);
    double cpu = (cpuSeconds() - cpu0) * 1000 / frames;
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count() / frames;
    std::printf("| %-44s | %7.3f | %7.3f |\n", name, wall, cpu);
}

// The quad's corners are already in clip space, so no matrix is needed: position -1 becomes uv 0
// and position 1 becomes uv 1, covering the whole texture.
const char* vertexShader = R"(#version 120
attribute vec2 position;
varying vec2 uv;
void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }
)";

// The same lens as the CPU form: magnified eye, radial colour fringes, glitch slices.
const char* fragmentShader = R"(#version 120
uniform sampler2D content;
uniform vec2 size;
uniform vec2 center;
uniform float eye;
uniform float lens;
uniform float aberration;
uniform float glitch;
uniform float time;
varying vec2 uv;
float hash(float a, float b) { return fract(sin(a * 12.9898 + b * 78.233) * 43758.5453); }
void main() {
    vec2 p = uv * size;
    vec2 d = p - center;
    float r2 = dot(d, d);
    float radius = eye * 1.12;
    float factor = r2 < radius * radius ? 1.0 - 0.12 * lens * (1.0 - r2 / (radius * radius)) : 1.0;
    float slice = floor(d.y / 14.0);
    float beat = floor(time * 12.0);
    float shift = glitch > 0.0 && hash(slice, beat) > 0.55 ? (hash(slice + 7919.0, beat) * 2.0 - 1.0) * 28.0 * glitch : 0.0;
    vec2 s = center + d * factor - vec2(shift, 0.0);
    vec2 dir = r2 > 0.0 ? d / sqrt(r2) : vec2(0.0);
    float spread = 0.012 * aberration * sqrt(r2) + (shift != 0.0 ? 3.0 * glitch : 0.0);
    vec4 g = texture2D(content, s / size);
    vec4 rr = texture2D(content, (s + dir * spread) / size);
    vec4 bb = texture2D(content, (s - dir * spread) / size);
    gl_FragColor = vec4(rr.r, g.g, bb.b, max(max(rr.a, g.a), bb.a));
}
)";

// The stage's steady tilt (7 degrees about each axis, toward a pointer at a corner): a 580 x 580
// swirl picture laid in perspective over the 700 x 600 frame, by the painter and by the warp.
void tiltRows(int frames) {
    DaziruClock clock;
    settle(clock, ScanPhase::ready);
    QImage swirl(580, 580, QImage::Format_ARGB32_Premultiplied);
    swirl.fill(Qt::transparent);
    // The painter is ended before the rows below read swirl as their source.
    QPainter painter(&swirl);
    DaziruRenderer::draw(painter, QSizeF(580, 580), clock);
    painter.end();
    // Qt applies the left factor first: the swirl is centred in the frame, (700 - 580) / 2 = 60
    // and (600 - 580) / 2 = 10, and then tilted.
    QTransform tilt = QTransform::fromTranslate(60, 10) * DaziruStageCore::tiltTransform(QSizeF(700, 600), 7, 7);
    // Both rows draw over this one frame without clearing it, so neither figure includes a fill.
    QImage frame(700, 600, QImage::Format_RGB32);
    frame.fill(QColor(8, 10, 24));
    row("tilt warp, Qt drawImage", frames, [&](int) {
        QPainter over(&frame);
        over.setRenderHint(QPainter::SmoothPixmapTransform);
        over.setTransform(tilt);
        over.drawImage(QRectF(swirl.rect()), swirl, QRectF(swirl.rect()));
    });
    row("tilt warp, PerspectiveWarp", frames,
        [&](int) { perspective_warp::warpOver(frame, frame.rect(), swirl, swirl.rect(), tilt); });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Zero or a negative count becomes 1, which keeps the division in row valid. Text that is not
    // a number makes std::stoi throw.
    int frames = argc > 1 ? std::max(1, std::stoi(argv[1])) : 200;
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);

    // The 46 dashes are the 44 characters of the name column plus the space on either side, so a
    // change to the width in row has to be made here too.
    std::printf("| %-44s | wall ms | CPU ms  |\n|%s|---------|---------|\n",
                "frame part (600 x 600 swirl, 700 x 600 stage)", std::string(46, '-').c_str());

    QImage canvas(600, 600, QImage::Format_ARGB32_Premultiplied);
    for (ScanPhase phase : {ScanPhase::ready, ScanPhase::done, ScanPhase::scanning, ScanPhase::cleaning}) {
        DaziruClock clock;
        settle(clock, phase);
        std::string name = std::string("swirl draw, ") + std::string(rawValue(phase));
        row(name.c_str(), frames, [&](int i) {
            // 0.0125 / 0.25 is 0.05, so the phase moves by 0.05 times the speed while time moves
            // by 0.05. At speed 1, frame 200 has phase 50 and time 10.
            clock.phase = 40 + i * 0.0125 * clock.speed / 0.25;
            clock.time = i * 0.05;
            // The canvas is shared by all frames and phases; without the fill each swirl would be
            // blended over the one before. The fill is part of the measured time.
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            DaziruRenderer::draw(painter, QSizeF(600, 600), clock);
        });
    }

    PointerState pointer;
    for (ScanPhase phase : {ScanPhase::ready, ScanPhase::cleaning}) {
        DaziruStageCore stage(pointer);
        stage.resize(700, 600);
        stage.setPhase(phase);
        // The scheduler's clock moves only when advanced. Two seconds pass first, then settle puts
        // the four eased values exactly on their targets, wherever the advance left them.
        scheduler.advance(2);
        settle(stage.clock(), phase);
        QImage target(700, 600, QImage::Format_ARGB32_Premultiplied);
        std::string name = std::string("stage frame (swirl, readout, lens), ") + std::string(rawValue(phase));
        row(name.c_str(), frames, [&](int) {
            // The advance is inside the measured call, so the row also counts the work the
            // scheduler runs for this step, not just the painting.
            scheduler.advance(0.05);
            stage.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        });
    }

    // The Cleanup screen at rest and after a scan (its results shown): the stage over its
    // backdrop, tilted toward a still pointer, a frame being the swirl's box redrawn (what the
    // frame driver asks for).
    for (ScanPhase phase : {ScanPhase::ready, ScanPhase::done}) {
        // Declared before the stage, which is given its address, so that it is destroyed after the
        // stage.
        BackdropView backdrop;
        backdrop.resize(1180, 740);
        DaziruStageCore stage(pointer, &backdrop);
        stage.setGeometry(0, 70, 780, 600);
        stage.setBackdrop(&backdrop);
        pointer.setLocation(QPointF(700, 150));
        stage.setPhase(phase);
        scheduler.advance(2);
        settle(stage.clock(), phase);
        QImage target(1180, 740, QImage::Format_RGB32);
        target.fill(Qt::black);
        // The cast reaches QWidget::render, which BackdropView's own render, the one taking a
        // time, hides. The whole picture is laid down once here, as the frames below repaint only
        // a part of it.
        static_cast<QWidget&>(backdrop).render(&target);
        auto frame = [&] {
            scheduler.advance(1.0 / 15);
            // The stage is 780 wide, so the box is 620 x 600 starting at x = 80. The offset passed
            // to render is where the region's top left corner lands in the target: (0, 70) + (80,
            // 0) = (80, 70).
            QRect box = stage.rect().adjusted(80, 0, -80, 0);
            stage.render(&target, stage.pos() + box.topLeft(), QRegion(box), QWidget::DrawChildren);
        };
        // 150 frames of 1/15 second make ten seconds on the scheduler's clock.
        for (int i = 0; i < 150; ++i) frame(); // the tilt settles
        row((std::string("stage over backdrop, tilted, ") + std::string(rawValue(phase))).c_str(), frames,
            [&](int) { frame(); });
        // With no pointer location the stage has nothing to tilt toward; another ten seconds let
        // it level out before the flat row is timed.
        pointer.setLocation(std::nullopt);
        for (int i = 0; i < 150; ++i) frame();
        row((std::string("stage over backdrop, flat, ") + std::string(rawValue(phase))).c_str(), frames,
            [&](int) { frame(); });
    }

    tiltRows(frames);

    // The lens alone, on the CPU, over a stage picture.
    QImage picture(700, 600, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the swirl is blended onto it.
    picture.fill(Qt::transparent);
    {
        DaziruClock clock;
        settle(clock, ScanPhase::cleaning);
        QPainter painter(&picture);
        DaziruRenderer::draw(painter, QSizeF(700, 600), clock);
    }
    // Taken from the same size the swirl was drawn at, so that the lens fits the eye in the
    // picture.
    double eye = DaziruRenderer::eyeRadius(QSizeF(700, 600));
    struct LensCase {
        const char* name;
        LensEffect lens;
    };
    // These cases serve the CPU and the OpenGL rows alike. Each name must begin with the 11
    // characters "lens on CPU", which the OpenGL loop replaces by position.
    const LensCase cases[] = {
        {"lens on CPU, at rest (eye only)", {QPointF(350, 300), eye, 0.53, 0, 0, 1}},
        {"lens on CPU, racing (fringes)", {QPointF(350, 300), eye, 1.0, 1, 0, 1}},
        {"lens on CPU, glitch", {QPointF(350, 300), eye, 0.5, 0, 1, 1}},
    };
    // The lens works on a copy, which leaves picture unchanged for the OpenGL upload. The copy is
    // not restored between frames or cases.
    QImage work = picture;
    for (const LensCase& c : cases) {
        row(c.name, frames, [&](int i) {
            LensEffect lens = c.lens;
            // Time moves on by 0.016 a frame here, while the OpenGL rows pass each case's own time
            // unchanged.
            lens.time = i * 0.016;
            lens.apply(work);
        });
    }

    // The ripple over a backdrop picture, half way.
    {
        BackdropView backdrop;
        backdrop.resize(1180, 740);
        QImage backdropPicture = backdrop.render(5).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        row("backdrop composition (1180 x 740)", frames, [&](int i) { backdrop.render(5 + i * 0.2); });
        ShockRipple ripple{0.0, QPointF(380, 370), std::hypot(1180.0, 740.0)};
        row("shock ripple on CPU, 1180 x 740, mid-run", frames,
            [&](int) { ripple.apply(backdropPicture, QPointF(), 0.75); });
    }

    // The same lens in OpenGL: the picture uploaded, the shader drawn, and read back (a
    // QOpenGLWidget in a raster window has its frame read back to be composed with the rest).
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // Without a context the CPU rows already printed still stand, so the run ends with success.
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::printf("| %-44s | %7s | %7s |\n", "lens in OpenGL: no context on this platform", "-", "-");
        return 0;
    }
    auto* gl = context.extraFunctions();
    std::printf("OpenGL: %s\n", reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)));
    // The OpenGL objects from here on need the current context to be created and released;
    // declared after it, they are destroyed before it.
    QOpenGLFramebufferObject fbo(700, 600);
    QOpenGLShaderProgram program;
    program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader);
    program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader);
    // An attribute location takes effect only at linking, so it is bound before link. Location 0
    // is the one drawLens enables.
    program.bindAttributeLocation("position", 0);
    if (!program.link()) {
        std::printf("shader: %s\n", qPrintable(program.log()));
        return 1;
    }
    QOpenGLTexture texture(QOpenGLTexture::Target2D);
    texture.setSize(700, 600);
    texture.setFormat(QOpenGLTexture::RGBA8_UNorm);
    texture.allocateStorage();
    texture.setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    // Four corners in strip order, giving two triangles that fill the view. No vertex buffer is
    // used: the array is read from this memory at each draw, so it must outlive the calls to
    // drawLens.
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // OpenGL takes the first row as the bottom one, hence the flip. The format's byte order
    // matches GL_RGBA, and a row is 700 * 4 = 2800 bytes, with no padding to account for.
    QImage upload = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied).mirrored();
    QImage readBack(700, 600, QImage::Format_RGBA8888_Premultiplied);
    // Uploads the picture anew on each call, so the transfer to the texture counts in both kinds
    // of row; back chooses whether the result is also copied to readBack.
    auto drawLens = [&](const LensEffect& lens, bool back) {
        texture.setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, upload.constBits());
        fbo.bind();
        gl->glViewport(0, 0, 700, 600);
        program.bind();
        texture.bind(0);
        program.setUniformValue("content", 0);
        program.setUniformValue("size", QVector2D(700, 600));
        // The centre is flipped like the picture: a y of 100 from the top becomes 500 from the
        // bottom.
        program.setUniformValue("center", QVector2D(float(lens.center.x()), float(600 - lens.center.y())));
        program.setUniformValue("eye", float(lens.eye));
        program.setUniformValue("lens", float(lens.lens));
        program.setUniformValue("aberration", float(lens.aberration));
        program.setUniformValue("glitch", float(lens.glitch));
        program.setUniformValue("time", float(lens.time));
        program.enableAttributeArray(0);
        program.setAttributeArray(0, GL_FLOAT, quad, 2);
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (back) {
            // Reading the pixels waits for the drawing to finish, so no glFinish is needed on this
            // path. The rows arrive bottom first.
            gl->glReadPixels(0, 0, 700, 600, GL_RGBA, GL_UNSIGNED_BYTE, readBack.bits());
        } else {
            // OpenGL may only queue the commands; without this wait the row would time the
            // queueing rather than the drawing.
            gl->glFinish();
        }
    };
    for (const LensCase& c : cases) {
        // "lens on CPU, glitch" becomes "lens in GL, glitch, drawn". The difference between a
        // case's two rows shows what reading back adds.
        std::string name = std::string(c.name).replace(0, 11, "lens in GL") + ", drawn";
        row(name.c_str(), frames, [&](int) { drawLens(c.lens, false); });
        name = std::string(c.name).replace(0, 11, "lens in GL") + ", read back";
        row(name.c_str(), frames, [&](int) { drawLens(c.lens, true); });
    }
    return 0;
}
