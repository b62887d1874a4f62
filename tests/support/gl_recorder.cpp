// SPDX-License-Identifier: MIT
#include "gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Each thread records its own calls, so that tests preparing modules on several threads at
// once, each with its own context, read each thread's calls apart.
thread_local bool recording = false;
// Being local to the function, the vector is constructed when a thread first needs it, and each
// thread gets its own. It is destroyed when that thread ends.
std::vector<gl_call>& log()
{
    thread_local std::vector<gl_call> calls;
    return calls;
}

// The wrappers call this whether or not recording is on, so the flag is tested here. Turning
// recording off stops the log from growing but not the forwarding.
void record(const char* name, std::initializer_list<double> args)
{
    if (recording)
        log().push_back({name, std::vector<double>(args)});
}

// The next definition after this executable's; GLU may not be among the executable's own
// dependencies (it defines every GLU function it uses), so it is opened by name if need be.
template <typename F>
F real(const char* name)
{
    // RTLD_NEXT searches the libraries after this executable, so the lookup cannot return the
    // wrapper that is asking, which would then call itself for ever.
    void* symbol = dlsym(RTLD_NEXT, name);
    for (const char* library : {"libGL.so.1", "libGLU.so.1"}) {
        if (symbol != nullptr)
            break;
        // The handle is left open on purpose: closing it could unload the library and leave the
        // returned pointer dangling. RTLD_LOCAL keeps the library's names out of the global scope,
        // and dlsym on the handle looks only in that library and its dependencies.
        if (void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL))
            symbol = dlsym(handle, name);
    }
    // A wrapper with nothing to forward to cannot continue, so the test process ends here with the
    // missing name.
    if (symbol == nullptr) {
        std::fprintf(stderr, "gl_recorder: no real %s: %s\n", name, dlerror());
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

} // namespace

// Enums appear as decimal numbers: binding texture 7 to GL_TEXTURE_2D gives "glBindTexture(3553,
// 7)". The stream prints six significant digits, so 0.1f reads as 0.1 here, though args holds the
// widened float, which is not equal to the double 0.1.
std::string gl_call::text() const
{
    std::ostringstream out;
    out << name << '(';
    for (std::size_t i = 0; i < args.size(); ++i)
        out << (i ? ", " : "") << args[i];
    out << ')';
    return out.str();
}

namespace gl_recorder {

// Only the calling thread's log is cleared; a thread that never calls this records nothing.
void start()
{
    log().clear();
    recording = true;
}

void stop()
{
    recording = false;
}

// This is the live log, not a copy. Further recorded calls may move its elements and start()
// empties it, so take a copy to keep results across runs.
const std::vector<gl_call>& calls()
{
    return log();
}

// Keeps call order and repeats, so a test can compare whole sequences.
std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const auto& call : log())
        out.push_back(call.name);
    return out;
}

// The comparison yields 0 or 1, which is added up. The whole name must match: "glTexCoord2" counts
// neither glTexCoord2i nor glTexCoord2f.
std::size_t count(const std::string& name)
{
    std::size_t n = 0;
    for (const auto& call : log())
        n += call.name == name;
    return n;
}

std::string listing()
{
    std::string out;
    for (const auto& call : log())
        out += call.text() + "\n";
    return out;
}

} // namespace gl_recorder

// Each wrapper records its arguments, then calls the real entry point.
#define QEL_FORWARD(ret, name, params, args, ...)                              \
    extern "C" __attribute__((visibility("default"))) ret name params          \
    {                                                                          \
        record(#name, {__VA_ARGS__});                                          \
        static auto next = real<ret(*) params>(#name);                         \
        return next args;                                                      \
    }

// Each line gives the return type, name, parameters, forwarded arguments and the values to log.
// Logging comes before the real call, so results are absent: glGenTextures logs how many names
// were asked for, not the names, and glGenLists does not log the list it returns. The real address
// is looked up on the first call and then shared by all threads.
QEL_FORWARD(void, glEnable, (GLenum cap), (cap), double(cap))
QEL_FORWARD(void, glDisable, (GLenum cap), (cap), double(cap))
QEL_FORWARD(void, glBindTexture, (GLenum target, GLuint texture), (target, texture), double(target), double(texture))
QEL_FORWARD(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures), double(n))
QEL_FORWARD(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), double(n), double(textures[0]))
QEL_FORWARD(void, glTexCoord2i, (GLint s, GLint t), (s, t), double(s), double(t))
QEL_FORWARD(void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t), double(s), double(t))
QEL_FORWARD(void, glClear, (GLbitfield mask), (mask), double(mask))
QEL_FORWARD(void, glMatrixMode, (GLenum mode), (mode), double(mode))
QEL_FORWARD(void, glPushMatrix, (), ())
QEL_FORWARD(void, glPopMatrix, (), ())
QEL_FORWARD(void, glLoadIdentity, (), ())
QEL_FORWARD(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), double(x), double(y), double(z))
QEL_FORWARD(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), double(x), double(y), double(z))
QEL_FORWARD(void, glRotatef, (GLfloat a, GLfloat x, GLfloat y, GLfloat z), (a, x, y, z), double(a), double(x), double(y), double(z))
QEL_FORWARD(void, glTexGenf, (GLenum coord, GLenum pname, GLfloat param), (coord, pname, param), double(coord), double(pname), double(param))
QEL_FORWARD(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b), double(r), double(g), double(b))
QEL_FORWARD(void, glCallList, (GLuint list), (list), double(list))
QEL_FORWARD(void, glDepthFunc, (GLenum func), (func), double(func))
QEL_FORWARD(void, glBlendFunc, (GLenum s, GLenum d), (s, d), double(s), double(d))
QEL_FORWARD(void, glGetFloatv, (GLenum pname, GLfloat* params), (pname, params), double(pname))
QEL_FORWARD(GLuint, glGenLists, (GLsizei range), (range), double(range))
QEL_FORWARD(void, glDeleteLists, (GLuint list, GLsizei range), (list, range), double(list), double(range))
QEL_FORWARD(void, glNewList, (GLuint list, GLenum mode), (list, mode), double(list), double(mode))
QEL_FORWARD(void, glEndList, (), ())
QEL_FORWARD(void, glBegin, (GLenum mode), (mode), double(mode))
QEL_FORWARD(void, glEnd, (), ())
QEL_FORWARD(void, glNormal3fv, (const GLfloat* v), (v), double(v[0]), double(v[1]), double(v[2]))
QEL_FORWARD(void, glVertex3fv, (const GLfloat* v), (v), double(v[0]), double(v[1]), double(v[2]))
QEL_FORWARD(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zn, GLdouble zf), (fovy, aspect, zn, zf), fovy, aspect, zn, zf)
QEL_FORWARD(void, gluLookAt, (GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy, GLdouble uz), (ex, ey, ez, cx, cy, cz, ux, uy, uz), ex, ey, ez, cx, cy, cz, ux, uy, uz)
