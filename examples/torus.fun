# A torus: a circle of radius 0.25 swept around a circle of radius 0.5
(0.5+0.25*cos(v))*cos(u)
(0.5+0.25*cos(v))*sin(u)
0.25*sin(v)
0.000000
6.283185
0.000000
6.283185
24
60
