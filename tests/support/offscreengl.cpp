#include <GL/glew.h>

#include "offscreengl.h"

namespace testsupport {

bool setUpOffscreenGL(std::string* error)
{
    if (!makeOffscreenContextCurrent()) {
        if (error)
            *error = "no OpenGL context (run under xvfb-run -a)";
        return false;
    }
    static int glew = 0;  // 0 not tried, 1 ready, -1 failed
    if (glew == 0) {
        glewExperimental = GL_TRUE;
        glew = glewInit() == GLEW_OK ? 1 : -1;
        glGetError();  // glewInit may leave an error behind
    }
    if (glew < 0 && error)
        *error = "GLEW could not be initialised";
    return glew > 0;
}

}  // namespace testsupport
