-- Constants shared by every game built on the engine.
COLOR_WHITE = Colorf(1, 1, 1, 1)
COLOR_BLACK = Colorf(0, 0, 0, 1)
FADE_TIME = 0.5
