# A torus: a circle of radius 0.3 swept around a circle of radius 0.7
(0.7+0.3*cos(v))*cos(u)
(0.7+0.3*cos(v))*sin(u)
0.3*sin(v)
0.000000
6.283185
0.000000
6.283185
24
60
