# A sphere of radius 0.7, u around the axis, v from pole to pole
0.7*cos(u)*cos(v)
0.7*sin(u)*cos(v)
0.7*sin(v)
0.000000
6.283185
-1.570796
1.570796
24
48
