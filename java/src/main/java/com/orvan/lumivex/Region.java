package com.orvan.lumivex;

/**
 * The part of a frame that a call processed: always at (0, 0), its width and height the largest
 * multiples of 8 that fit the frame. Output outside it is left as the caller had it.
 */
public final class Region {
  private final int x;
  private final int y;
  private final int width;
  private final int height;

  /**
   * A region of a frame, in pixels.
   *
   * @param x the left column
   * @param y the top row
   * @param width columns
   * @param height rows
   */
  public Region(int x, int y, int width, int height) {
    this.x = x;
    this.y = y;
    this.width = width;
    this.height = height;
  }

  /**
   * The region's left column.
   *
   * @return the left column
   */
  public int getX() {
    return x;
  }

  /**
   * The region's top row.
   *
   * @return the top row
   */
  public int getY() {
    return y;
  }

  /**
   * The region's width.
   *
   * @return its columns
   */
  public int getWidth() {
    return width;
  }

  /**
   * The region's height.
   *
   * @return its rows
   */
  public int getHeight() {
    return height;
  }

  @Override
  public boolean equals(Object other) {
    if (!(other instanceof Region)) {
      return false;
    }
    Region r = (Region) other;
    return x == r.x && y == r.y && width == r.width && height == r.height;
  }

  @Override
  public int hashCode() {
    return ((x * 31 + y) * 31 + width) * 31 + height;
  }

  @Override
  public String toString() {
    return "Region(" + x + ", " + y + ", " + width + " x " + height + ")";
  }
}
