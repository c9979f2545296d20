// The GL enhancer's two programs for each kind of input (the samples' draw and the apply pass),
// with their shaders, and the checks of the context and of GL errors that end in the fatal line.
#pragma once

#include <GLES3/gl3.h>

namespace orvan {
namespace gl {

constexpr GLenum kTextureExternal = 0x8D65;         // GL_TEXTURE_EXTERNAL_OES
constexpr GLenum kTextureBindingExternal = 0x8D67;  // GL_TEXTURE_BINDING_EXTERNAL_OES

const char* errorName(GLenum error);
// Ends the process when the calls since the last check raised a GL error.
void checkGl(const char* call, const char* after);
bool hasExtension(const char* name);
// The current context must be OpenGL ES 3.0 or later.
void checkContext(const char* call);

// The two programs for one kind of input, with their uniforms set once.
struct Programs {
  GLuint measure = 0;
  GLuint apply = 0;
  GLint measureSize = -1;  // frameSize of the external kind
  GLint applySize = -1;
  GLint passThrough = -1;
  GLint weight = -1;

  // Links both for the 2D or the external input; the program in use is previousProgram after.
  void create(const char* call, bool external, int samplesAcross, GLint previousProgram);
  void destroy();
  bool made() const { return apply != 0; }
};

}  // namespace gl
}  // namespace orvan
