#pragma once
// The application controller's side of full-screen movies: at every
// display-link tick the playing movie advances and its new frame is drawn
// into the main display and presented (headless, it lands in the display's
// own buffer). Touch-downs go to the movie while one is up.

// Call at every display-link tick with the tick's frame time.
void FullScreenVideoDisplayTick(double deltaTime);
// Frames of a movie drawn into the display so far (inspection).
int FullScreenVideoFramesDrawn();
