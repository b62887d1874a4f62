// SPDX-License-Identifier: MIT
#include "recorded_mesh.h"

#include <GL/gl.h>

namespace {

// Turns a flat list of recorded GL calls into strips of vertices, walking it once with a single
// index. Calls before the first glNewList and after its glEndList are ignored, and in between only
// triangle strips are accepted. The first mismatch puts a message in problem and returns at once;
// strips finished before it stay in the mesh, so a caller has to check problem before using them.
bool is(const gl_call& call, const char* name, std::size_t arg_count)
{
    return call.name == name && call.args.size() == arg_count;
}

} // namespace

recorded_mesh read_recorded_mesh(const std::vector<gl_call>& calls)
{
    recorded_mesh mesh;
    std::size_t i = 0;
    while (i < calls.size() && calls[i].name != "glNewList")
        ++i;
    if (i == calls.size()) {
        mesh.problem = "no glNewList recorded";
        return mesh;
    }
    mesh.list = calls[i].args.at(0);
    mesh.mode = calls[i].args.at(1);
    for (++i; i < calls.size() && calls[i].name != "glEndList"; ++i) {
        if (!is(calls[i], "glBegin", 1) || calls[i].args[0] != GL_TRIANGLE_STRIP) {
            mesh.problem = "expected glBegin(GL_TRIANGLE_STRIP), got " + calls[i].text();
            return mesh;
        }
        std::vector<recorded_vertex> strip;
        // With glBegin at index 5, triples start at 6, 9 and 12. The loop stops on glEnd itself,
        // which the outer loop's increment then steps over.
        for (++i; i < calls.size() && calls[i].name != "glEnd"; i += 3) {
            // The bounds test comes first, so a truncated triple is reported instead of read past
            // the end.
            if (i + 2 >= calls.size() || !is(calls[i], "glTexCoord2f", 2) || !is(calls[i + 1], "glNormal3fv", 3)
                || !is(calls[i + 2], "glVertex3fv", 3)) {
                mesh.problem = "expected glTexCoord2f, glNormal3fv, glVertex3fv at call " + std::to_string(i)
                    + ", got " + calls[i].text();
                return mesh;
            }
            recorded_vertex v;
            v.s = calls[i].args[0];
            v.t = calls[i].args[1];
            for (int k = 0; k < 3; ++k) {
                v.normal[k] = calls[i + 1].args[std::size_t(k)];
                v.position[k] = calls[i + 2].args[std::size_t(k)];
            }
            strip.push_back(v);
        }
        if (i == calls.size()) {
            mesh.problem = "strip without glEnd";
            return mesh;
        }
        mesh.strips.push_back(std::move(strip));
    }
    if (i == calls.size())
        mesh.problem = "no glEndList recorded";
    return mesh;
}
