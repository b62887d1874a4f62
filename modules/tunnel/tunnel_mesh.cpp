// SPDX-License-Identifier: MIT
// The one-time build: trace file, random path, 1000 samples, ring frames carried in the GL
// modelview matrix, and one display list of 999 triangle strips.
//
// The frame is carried in the GL modelview matrix itself (glRotatef / glTranslatef), read
// back with glGetFloatv whenever it is needed. Leaves the projection matrix at the identity,
// the modelview matrix and its stack depth as they were, and the matrix mode GL_MODELVIEW.
#include "qel_module_dorvalen_tunnel.h"

#include "qel_mat4.h"
#include "qel_random.h"
#include "tunnel_strips.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char trace_file_name[] = "foobar.txt";
constexpr std::uint32_t random_seed = 46;
constexpr float path_step = 0.045f;
constexpr float path_scale = 5.0f;
constexpr double two_pi = 6.283185307179586;

// The angle in degrees whose cosine is `cosine`; rounding can push a dot product of two unit
// vectors just outside [-1, 1], where acos would give NaN and corrupt every later ring.
double degrees_of_acos(double cosine)
{
    return std::acos(std::clamp(cosine, -1.0, 1.0)) / two_pi * 360.0;
}

qel_mat4 read_modelview()
{
    qel_mat4 m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
    m.transpose();
    return m;
}

} // namespace

bool qel_module_dorvalen_tunnel::prepare()
{
    write_trace_file();
    build_path_samples();
    build_ring_frames();
    compile_display_list();
    ready = true;
    return true;
}

// Rewritten at each build with one line, into a regular file only. A symbolic link planted at
// the name is not followed, and the open never waits: a FIFO there (which a blocking open would
// wait on for a reader for ever) or a device is skipped, as a file that cannot be opened is.
// The file is emptied only once it is known to be a regular file.
void qel_module_dorvalen_tunnel::write_trace_file()
{
    const int fd = ::open(trace_file_name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        return;
    }
    std::fprintf(file, "init run\n");
    std::fclose(file);
}

void qel_module_dorvalen_tunnel::build_path_samples()
{
    qel_random draws(random_seed);
    path.randomize(draws);
    path.seek(0.0f);
    for (int i = 0; i < ring_count; ++i) {
        path_points[i] = path.evaluate().scale(path_scale);
        path.advance(path_step);
    }
}

// Each step turns the frame by the smallest rotation carrying one segment direction onto the
// next, so the rings do not twist about the tube, and each ring stands on the bisector of its
// two segments. The tube runs along the frame's local -Z; a ring lies in its local X-Y plane.
void qel_module_dorvalen_tunnel::build_ring_frames()
{
    // first frame: origin at point 1, local -Z from point 0 towards point 1
    qel_vec3 d = path_points[1].subtract(path_points[0]);
    qel_vec3 b(0.0f, 0.0f, -1.0f);
    qel_vec3 axis;
    axis.cross(b, d);
    d.normalize();
    b.normalize();
    float angle = float(degrees_of_acos(d.dot(b)));

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(path_points[1].x, path_points[1].y, path_points[1].z);
    glRotatef(angle, axis.x, axis.y, axis.z);

    const qel_vec3 local_up(0.0f, 1.0f, 0.0f);
    const qel_vec3 local_side(1.0f, 0.0f, 0.0f);
    for (int i = 1; i < ring_count - 1; ++i) {
        // tunnel coordinates into the frame at point i
        qel_mat4 to_frame = read_modelview();
        to_frame.invert(to_frame);
        qel_vec3 p = to_frame.transform_point(path_points[i - 1]);
        qel_vec3 n = to_frame.transform_point(path_points[i + 1]);
        const float next_length = n.length();
        axis.cross(n, p);
        p.normalize();
        n.normalize();
        angle = float(180.0 - degrees_of_acos(n.dot(p)));

        // half a turn: ring i's frame, on the bisector of its two segments
        glRotatef(angle / 2.0f, axis.x, axis.y, axis.z);
        const qel_mat4 ring_frame = read_modelview();
        ring_up[i] = ring_frame.transform_point(local_up).subtract(path_points[i]);
        ring_side[i] = ring_frame.transform_point(local_side).subtract(path_points[i]);

        // the other half: local -Z along the next segment, origin at point i + 1
        glRotatef(angle / 2.0f, axis.x, axis.y, axis.z);
        glTranslatef(0.0f, 0.0f, -next_length);
    }
}

// One strip per ring pair (tunnel_strips.h). A repeated build replaces the list of the
// previous one.
void qel_module_dorvalen_tunnel::compile_display_list()
{
    if (display_list != 0)
        glDeleteLists(display_list, 1);
    display_list = glGenLists(1);
    glLoadIdentity();
    glNewList(display_list, GL_COMPILE);
    for (int i = 0; i < ring_count - 1; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        qel_tunnel_strip(path_points, ring_up, ring_side, i, [](const qel_tunnel_vertex& v) {
            glTexCoord2f(v.s, v.t);
            glNormal3fv(&v.normal.x);
            glVertex3fv(&v.position.x);
        });
        glEnd();
    }
    glEndList();
    glPopMatrix();
}
