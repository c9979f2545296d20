// GL object set-up shared by the GL enhancer and the Android camera renderer: programs linked
// from two shader sources, and a texture's filters and clamping. Inline, so that each library
// holds its own copy and neither exports it.
#pragma once

#include <GLES3/gl3.h>

#include <string>

namespace orvan {
namespace gl {

// The shader's info log, on one line (newlines turned into spaces), at most 511 characters.
inline std::string shaderLog(GLuint shader) {
  char log[512] = {0};
  glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
  for (char* c = log; *c != 0; ++c)
    if (*c == '\n') *c = ' ';
  return log;
}

// The program of vertexSource and fragmentSource, its shaders deleted (they are freed with it).
// 0 when a shader does not compile or the program does not link; then failure (when given)
// says which, with the shader's log.
inline GLuint linkProgram(const char* vertexSource, const char* fragmentSource,
                          std::string* failure = nullptr) {
  const char* sources[2] = {vertexSource, fragmentSource};
  const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint shaders[2] = {0, 0};
  std::string problem;
  for (int i = 0; i < 2; ++i) {
    shaders[i] = glCreateShader(kinds[i]);
    glShaderSource(shaders[i], 1, &sources[i], nullptr);
    glCompileShader(shaders[i]);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE && problem.empty())
      problem = "a shader does not compile: " + shaderLog(shaders[i]);
  }
  GLuint program = 0;
  if (problem.empty()) {
    program = glCreateProgram();
    for (GLuint shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      glDeleteProgram(program);
      program = 0;
      problem = "a program does not link";
    }
  }
  for (GLuint shader : shaders) glDeleteShader(shader);
  if (failure != nullptr) *failure = problem;
  return program;
}

// The texture bound to target samples with filter (GL_NEAREST, GL_LINEAR) both ways, its
// coordinates clamped to the edge.
inline void setFilterAndClamp(GLenum target, GLint filter) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace gl
}  // namespace orvan
