// The GL enhancer's two programs for each kind of input (the samples' draw and the apply pass),
// with their shaders, and the checks of the context and of GL errors that end in the fatal line.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>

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

// The two programs for one kind of input, their uniforms set once but the strength's weight.
struct Programs {
  GLuint measure = 0;
  GLuint apply = 0;

  // Links both for the 2D or the external input of a frame of frameWidth x frameHeight (with
  // samplesAcross samples a row; passThrough without an engine); the program in use is
  // previousProgram after.
  void create(const char* call, bool external, int samplesAcross, uint32_t frameWidth,
              uint32_t frameHeight, bool passThrough, GLint previousProgram);
  void destroy();
  bool made() const { return apply != 0; }
  // The apply program's Q7 weight, with that program in use: set only when it changes.
  void setWeight(int q7);

 private:
  GLint weightLocation = -1;
  int weight = -1;  // as set in the program, -1 before the first frame
};

}  // namespace gl
}  // namespace orvan
