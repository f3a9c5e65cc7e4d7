// barequads [--count N] BUNNY_PNG
//
// The machine's reference for the sprite benchmark: the same rabbits with the
// same motion, moved in C++ and drawn as one indexed draw per frame from client
// memory, in a 960x640 OpenGL 2 window repainted as fast as it goes. Prints the
// mean frame time over 300 frames after 30 frames of warm-up, as the project does.
#include <GL/glew.h>

#include <QApplication>
#include <QGLWidget>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Qt calls initializeGL once to build the shader program and the texture, then paintGL for each
// frame. A frame moves the sprites in update, which also rewrites their vertices, and then draw
// sends them all in one call. Each paintGL arranges the next through a zero timer, so the event
// loop drives the run. The frame counter starts the clock after the warm-up, and once the measured
// frames are over it prints the mean and quits.
const int kWidth = 960, kHeight = 640, kWarmup = 30, kMeasured = 300;

// Turns pixels with y downwards into clip space: x 0 to 960 becomes -1 to 1, y 0 to 640 becomes 1
// to -1. The divisors 480 and 320 are half of kWidth and kHeight, so a new window size must be
// written here too.
const char* const kVertex =
    "#version 120\n"
    "attribute vec2 position;\n"
    "attribute vec2 texCoord;\n"
    "varying vec2 fTexCoord;\n"
    "void main() {\n"
    "  gl_Position = vec4(position.x / 480.0 - 1.0, 1.0 - position.y / 320.0, 0.0, 1.0);\n"
    "  fTexCoord = texCoord;\n"
    "}\n";
const char* const kFragment =
    "#version 120\n"
    "uniform sampler2D texture;\n"
    "varying vec2 fTexCoord;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(texture, fTexCoord);\n"
    "}\n";

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class Canvas : public QGLWidget {
public:
    // The fixed seed gives the same starting speeds in every run: x from 0 to 10 and y from -5 to
    // 5 pixels per frame. All sprites start in the top left corner.
    Canvas(int count, const QImage& image) : count_(count), image_(image)
    {
        setFixedSize(kWidth, kHeight);
        px_.assign(count, 0.0f);
        py_.assign(count, 0.0f);
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < count; ++i) {
            vx_.push_back(unit(random) * 10);
            vy_.push_back(unit(random) * 10 - 5);
        }
        // Copies the generator after the draws above, so that the bounces in update continue its
        // sequence instead of repeating the starting numbers.
        random_ = random;
        vertices_.resize(size_t(count) * 16);
        for (int i = 0; i < count; ++i) {
            // Two triangles share the quad's four vertices: sprite 1 has base 4 and the indices 4,
            // 5, 6, 4, 6, 7. They stay the same while the sprites move, so they are built once.
            const unsigned base = unsigned(i) * 4;
            for (unsigned k : {0u, 1u, 2u, 0u, 2u, 3u})
                indices_.push_back(base + k);
        }
    }

protected:
    void initializeGL() override
    {
        if (glewInit() != GLEW_OK) {
            std::fprintf(stderr, "barequads: glewInit failed\n");
            std::exit(2);
        }
        program_ = glCreateProgram();
        for (auto [kind, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kVertex},
                                  {GL_FRAGMENT_SHADER, kFragment}}) {
            GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
        }
        // Locations take effect at the next link, so they must be bound before glLinkProgram; draw
        // relies on 0 and 1.
        glBindAttribLocation(program_, 0, "position");
        glBindAttribLocation(program_, 1, "texCoord");
        glLinkProgram(program_);
        // A shader that fails to compile also makes the link fail, so this one check covers both
        // stages.
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) {
            std::fprintf(stderr, "barequads: the program does not link\n");
            std::exit(2);
        }
        // Premultiplied, as the engine uploads it.
        QImage rgba = image_.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.constBits());
        glEnable(GL_BLEND);
        // The colours are already multiplied by alpha, so the source factor is one; GL_SRC_ALPHA
        // would apply alpha twice and darken soft edges.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(1, 1, 1, 1);
    }

    void paintGL() override
    {
        const double t = now();
        ++frame_;
        // Times are taken on entry to a frame, so frames 31 and 331 enclose exactly 300 whole
        // frames. If 1.5 s pass between them, the mean is 5.00 ms, or 200.0 fps.
        if (frame_ == kWarmup + 1) {
            start_ = t;
        } else if (frame_ == kWarmup + kMeasured + 1) {
            const double mean = (t - start_) * 1000 / kMeasured;
            std::printf("barequads %d sprites: %.2f ms per frame, %.1f fps\n", count_, mean,
                        1000 / mean);
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        update();
        draw();
        // The timer returns to the event loop before the next frame; calling repaint directly from
        // here would nest paint calls.
        QTimer::singleShot(0, this, [this]() { repaint(); });
    }

private:
    void update()
    {
        const float w = float(image_.width()), h = float(image_.height());
        const float maxX = kWidth - w, maxY = kHeight - h;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < count_; ++i) {
            float x = px_[i] + vx_[i], y = py_[i] + vy_[i];
            // Gravity adds 0.5 to the speed for the next frame; this frame's position has already
            // used the old speed.
            float dy = vy_[i] + 0.5f;
            if (x > maxX) {
                vx_[i] = -vx_[i];
                x = maxX;
            } else if (x < 0) {
                vx_[i] = -vx_[i];
                x = 0;
            }
            if (y > maxY) {
                // A bounce keeps 85% of the speed and, about half the time, adds up to 6 more
                // upwards. A dy of 10 becomes -8.5, and at most about -14.5 with the extra push.
                dy = -dy * 0.85f;
                y = maxY;
                if (unit(random_) > 0.5f)
                    dy -= unit(random_) * 6;
            } else if (y < 0) {
                dy = 0;
                y = 0;
            }
            px_[i] = x;
            py_[i] = y;
            vy_[i] = dy;
            float* v = &vertices_[size_t(i) * 16];
            // Four corners of x, y, u, v, clockwise from the top left. The image's first row is
            // uploaded first and so lies at v = 0, which puts it at the top without a flip.
            const float q[16] = {x, y, 0, 0, x + w, y, 1, 0, x + w, y + h, 1, 1, x, y + h, 0, 1};
            std::memcpy(v, q, sizeof q);
        }
    }

    void draw()
    {
        glViewport(0, 0, kWidth, kHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        // With no buffer bound, these are addresses in client memory, read during the draw call.
        // The stride is four floats, 16 bytes, and the texture coordinates begin two floats in.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, vertices_.data());
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, vertices_.data() + 2);
        glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    }

    int count_;
    QImage image_;
    std::vector<float> px_, py_, vx_, vy_;
    std::vector<float> vertices_;
    std::vector<unsigned> indices_;
    std::mt19937 random_;
    GLuint program_ = 0, texture_ = 0;
    int frame_ = 0;
    double start_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    int count = 1000;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0, which the range check below turns into the usage
            // message.
            count = std::atoi(argv[++i]);
        } else if (argv[i][0] != '-' && !file) {
            file = argv[i];
        } else {
            // An unknown option, a second file or a --count without a value clears the file, and
            // the break keeps a later argument from setting it again.
            file = nullptr;
            break;
        }
    }
    if (!file || count < 1 || count > 1000000) {
        std::fprintf(stderr, "usage: barequads [--count N] BUNNY_PNG\n");
        return 2;
    }
    QApplication app(argc, argv);
    QImage image(QString::fromLocal8Bit(file));
    if (image.isNull()) {
        std::fprintf(stderr, "barequads: cannot read %s\n", file);
        return 2;
    }
    Canvas canvas(count, image);
    canvas.show();
    return app.exec();
}
